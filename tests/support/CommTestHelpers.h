// Small helpers for the tests of the serial port on real devices.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "Comport/comm.h"

using TClock = std::chrono::steady_clock;

// The error the operation raised; empty when it raised none.
inline std::optional<ECommError> CommErrorFrom(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ECommError& error) {
        return error;
    }
    return std::nullopt;
}

inline int64_t MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}
