// Listening to a serial line without sending a byte: what it carries at each of the four rates of
// the reset burst. Field engineers check the cabling with it before an upgrade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/LineHeard.h"

struct TProbeResult {
    int32_t Baud;  // the rate listened at; the rate negated when the port refused it
    TLineHeard Heard;
    bool AfterPoll = false;  // heard after the one poll, not while listening only
};

// Opens the port at its device path (PortPathFor), listens secondsPerRate at each of BootBaudRates
// (4800, 9600, 115200, 400000) without sending a byte, closes it. Throws ECommError when the port cannot be opened; the
// port is closed on every return. Rates the port refuses are reported with Baud < 0.
// Uses a port object of its own, 8 data bits, no parity, one stop bit; lets window messages run
// while it listens.
// With pollSeconds > 0 it then sends one "?\r\n" at 115200 baud and listens that long: a receiver
// waiting in its bootloader speaks only when spoken to. That result comes last, AfterPoll set.
std::vector<TProbeResult> ProbeLine(const std::string& portPath, double secondsPerRate, double pollSeconds = 0);
