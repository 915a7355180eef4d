// The time limits of reads and writes under the port's time-out rules, on a monotonic clock: for
// the backends that keep those rules themselves (a POSIX terminal, a network connection).
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

#include "Comport/CommTypes.h"

namespace CommDeadline {

using TClock = std::chrono::steady_clock;             // monotonic: a change of the wall clock moves no limit
using TDeadline = std::optional<TClock::time_point>;  // empty: no limit

// An interval limit that, with no total limit, means "only what is there already".
constexpr uint32_t NoWait = 0xFFFFFFFFu;
// Limits beyond this are as good as none; keeps multiplier x count + constant inside the clock's range.
constexpr uint64_t LongestLimitMs = 1000ull * 60 * 60 * 24 * 365 * 100;

// Milliseconds on the monotonic clock, for counting that needs no deadline (the write-wait hook).
inline int64_t Milliseconds(TClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

inline TDeadline After(TClock::time_point start, uint64_t milliseconds) {
    return start + std::chrono::milliseconds(std::min(milliseconds, LongestLimitMs));
}

inline TDeadline Earlier(const TDeadline& a, const TDeadline& b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

inline bool Passed(const TDeadline& deadline, TClock::time_point now) { return deadline && now >= *deadline; }

// A wait's time-out until the deadline (-1: none), rounded up so that a wait never ends early.
inline int WaitMs(const TDeadline& deadline, TClock::time_point now) {
    if (!deadline) return -1;
    if (now >= *deadline) return 0;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    return static_cast<int>(std::min<decltype(remaining)>(remaining, INT_MAX));
}

// The total limit of a read of count bytes; the interval limit starts with the first byte.
inline TDeadline ReadTotal(const COMMTIMEOUTS& limits, uint32_t count, TClock::time_point start) {
    if (limits.ReadIntervalTimeout == NoWait && limits.ReadTotalTimeoutMultiplier == 0 &&
        limits.ReadTotalTimeoutConstant == 0)
        return start;  // hand over what is there and return
    if (limits.ReadTotalTimeoutMultiplier == 0 && limits.ReadTotalTimeoutConstant == 0) return std::nullopt;
    return After(start, uint64_t{limits.ReadTotalTimeoutMultiplier} * count + limits.ReadTotalTimeoutConstant);
}

inline TDeadline WriteTotal(const COMMTIMEOUTS& limits, uint32_t count, TClock::time_point start) {
    if (limits.WriteTotalTimeoutMultiplier == 0 && limits.WriteTotalTimeoutConstant == 0) return std::nullopt;
    return After(start, uint64_t{limits.WriteTotalTimeoutMultiplier} * count + limits.WriteTotalTimeoutConstant);
}

}  // namespace CommDeadline
