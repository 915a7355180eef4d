// Turns the wizard's progress into what a person watching wants: the rate of the line averaged
// over the last few seconds, and the time left. A write returns as soon as the system has taken
// the bytes, so the bytes "sent" run ahead of the line by the size of the system's buffers at the
// start of a run, and in bursts after it; the rate is therefore the trend over the last seconds,
// and never shown above what the line can carry.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "cli/output/ProgressText.h"

class TProgressTracker {
public:
    static constexpr int32_t RateWindowMs = 10000;
    // Below this span the rate says more about the start of the run than about the line.
    static constexpr int32_t ShortestMeasureMs = 1000;

    // One look at the progress. lineBytesPerSecond: what the line carries at its rate and frame, the
    // ceiling of the rate shown; 0 when unknown. A new run, or a percentage or byte count that
    // falls, starts a new measurement.
    TProgress Update(TRunKind run, int percent, std::optional<TTransfer> transfer, int32_t nowMs,
                     double lineBytesPerSecond);

private:
    void Restart(TRunKind run, int32_t nowMs);
    std::optional<double> Rate(int32_t nowMs, double lineBytesPerSecond) const;
    std::optional<double> EstimateSecondsLeft(const TProgress& progress, int32_t nowMs) const;

    bool FActive = false;
    TRunKind FRun = TRunKind::Firmware;
    int FPercent = 0;
    std::optional<TTransfer> FTransfer;
    int32_t FStartMs = 0;
    std::deque<std::pair<int32_t, int64_t>> FSamples;  // clock reading, bytes sent
    // The time left is estimated when the progress moves and counts down in between, so that it
    // does not jump with every look.
    std::optional<double> FSecondsLeft;
    int32_t FEstimatedAtMs = 0;
};

// Bytes per second that a line carries at the given rate and frame: a start bit, the data bits,
// a parity bit if any, and the stop bits (stopBits: 0 one, 1 one and a half, 2 two).
double LineBytesPerSecond(uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits);
