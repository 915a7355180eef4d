// The time on every line of the session log and every JSON object: ISO 8601 in UTC with
// milliseconds, "2026-12-17T09:15:02.431Z", readable the same at a support desk in any time zone.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

using TWallClock = std::function<std::chrono::system_clock::time_point()>;

std::string IsoTimestamp(std::chrono::system_clock::time_point time);

// The calendar time in UTC of a time in seconds since the epoch.
std::tm UtcCalendarTime(std::time_t seconds);

// The system's wall clock.
std::chrono::system_clock::time_point WallClockNow();
