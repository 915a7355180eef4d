// The read rules every serial backend keeps on a real device, checked the same way for each:
// the POSIX backend over a pseudo-terminal, the Win32 backend over a COM port under Wine.
// Real time, so the checks take margins: an early tolerance for a coarse system timer and a late
// margin for a busy machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Comport/comm.h"
#include "tests/support/CommTestHelpers.h"

struct TEmptyReadCase {
    const char* Name;
    COMMTIMEOUTS Timeouts;
    int64_t LimitMs;
};

struct TReadMargins {
    int64_t EarlyMs;  // how much sooner than its limit a read may end
    int64_t LateMs;   // how much later
};

// A one-byte read with nothing arriving returns 0 at its total limit and leaves a NUL in the
// buffer's first byte, nothing beyond.
inline void ExpectEmptyReadsEndAtTheirLimits(TCommPort& port, const std::vector<TEmptyReadCase>& cases,
                                             TReadMargins margins) {
    for (const TEmptyReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        port.SetTimeouts(c.Timeouts);
        uint8_t buffer[2] = {0x55, 0x66};
        const auto start = TClock::now();
        EXPECT_EQ(port.Read(buffer, 1), 0u);
        const int64_t elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, c.LimitMs - margins.EarlyMs);
        EXPECT_LT(elapsed, c.LimitMs + margins.LateMs);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], 0x66);
    }
}

// Bytes already waiting are delivered at once, whether they are all that was asked for or the
// read asks only for what is there; with nothing there, the latter returns nothing at once.
// makeAbcWaiting puts "abc" in the port's receive queue and returns once it is there.
inline void ExpectWaitingBytesDeliveredAtOnce(TCommPort& port, const std::function<void()>& makeAbcWaiting,
                                              TReadMargins margins) {
    struct TCase {
        const char* Name;
        COMMTIMEOUTS Timeouts;
        uint32_t AskedFor;
    };
    const TCase cases[] = {
        {"all that is asked for is there", {0, 0, 5000, 0, 0}, 3},
        {"only what is there", {0xFFFFFFFFu, 0, 0, 0, 0}, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        port.SetTimeouts(c.Timeouts);
        makeAbcWaiting();
        uint8_t buffer[10] = {};
        const auto start = TClock::now();
        const uint32_t received = port.Read(buffer, c.AskedFor);
        EXPECT_LT(MillisecondsSince(start), margins.LateMs);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), received), "abc");
    }

    uint8_t buffer[10] = {0x55};
    const auto start = TClock::now();
    EXPECT_EQ(port.Read(buffer, 10), 0u);
    EXPECT_LT(MillisecondsSince(start), margins.LateMs);
    EXPECT_EQ(buffer[0], 0);
}
