/*
 * Splits a system-clock time into whole seconds and milliseconds and prints it in UTC, with
 * UtcCalendarTime covering the platforms' different argument orders.
 */
#include "upgrade/Timestamp.h"

#include <cstdio>
#include <ctime>

std::tm UtcCalendarTime(std::time_t seconds) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    return utc;
}

std::string IsoTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    auto millis = static_cast<int>(sinceEpoch % 1000);
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms splits into 0 s
    // and -1 ms, which becomes -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::tm utc = UtcCalendarTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::chrono::system_clock::time_point WallClockNow() { return std::chrono::system_clock::now(); }
