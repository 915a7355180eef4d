#include "cli/ProgressTracker.h"

#include <algorithm>
#include <vector>

namespace {

int32_t MsBetween(int32_t earlier, int32_t later) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

}  // namespace

double LineBytesPerSecond(uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
    const double stop = stopBits == 0 ? 1.0 : stopBits == 1 ? 1.5 : 2.0;
    const double bits = 1.0 + byteSize + (parity != 0 ? 1.0 : 0.0) + stop;
    return baudRate / bits;
}

void TProgressTracker::Restart(TRunKind run, int32_t nowMs) {
    FActive = true;
    FRun = run;
    FStartMs = nowMs;
    FSamples.clear();
    FSecondsLeft.reset();
    FEstimatedAtMs = nowMs;
}

TProgress TProgressTracker::Update(TRunKind run, int percent, std::optional<TTransfer> transfer, int32_t nowMs,
                                   double lineBytesPerSecond) {
    const bool fell = percent < FPercent || (transfer && FTransfer && transfer->Sent < FTransfer->Sent);
    if (!FActive || run != FRun || fell) Restart(run, nowMs);
    const bool moved = percent != FPercent || (transfer && (!FTransfer || transfer->Sent != FTransfer->Sent));
    FPercent = percent;
    FTransfer = transfer;

    if (transfer && (FSamples.empty() || FSamples.back().second != transfer->Sent))
        FSamples.emplace_back(nowMs, transfer->Sent);
    while (FSamples.size() > 1 && MsBetween(FSamples.front().first, nowMs) > RateWindowMs) FSamples.pop_front();

    TProgress progress;
    progress.Run = run;
    progress.Percent = percent;
    progress.Transfer = transfer;
    if (transfer && transfer->Sent < transfer->Total) progress.BytesPerSecond = Rate(nowMs, lineBytesPerSecond);
    if (moved || !FSecondsLeft) {
        FSecondsLeft = EstimateSecondsLeft(progress, nowMs);
        FEstimatedAtMs = nowMs;
    }
    if (FSecondsLeft) progress.SecondsLeft = std::max(0.0, *FSecondsLeft - MsBetween(FEstimatedAtMs, nowMs) / 1000.0);
    return progress;
}

// The slope of a least-squares line through the samples of the last window and the present
// moment (so that a line that stalls shows a falling rate). Writes return in bursts: the system
// takes several steps' lines at once, then blocks while the line drains them, so the bytes sent
// climb in stairs; a line through every sample follows their trend, where two end points would
// land on any step of a stair.
std::optional<double> TProgressTracker::Rate(int32_t nowMs, double lineBytesPerSecond) const {
    if (FSamples.empty() || MsBetween(FSamples.front().first, nowMs) < ShortestMeasureMs) return std::nullopt;
    std::vector<std::pair<double, double>> points;
    for (const auto& [ms, sent] : FSamples) points.emplace_back(MsBetween(FSamples.front().first, ms) / 1000.0, sent);
    if (MsBetween(FSamples.back().first, nowMs) > 0)
        points.emplace_back(MsBetween(FSamples.front().first, nowMs) / 1000.0, FSamples.back().second);
    double meanT = 0, meanS = 0;
    for (const auto& [t, sent] : points) {
        meanT += t;
        meanS += sent;
    }
    meanT /= points.size();
    meanS /= points.size();
    double covariance = 0, variance = 0;
    for (const auto& [t, sent] : points) {
        covariance += (t - meanT) * (sent - meanS);
        variance += (t - meanT) * (t - meanT);
    }
    if (variance <= 0) return std::nullopt;
    const double rate = std::max(0.0, covariance / variance);
    return lineBytesPerSecond > 0 ? std::min(rate, lineBytesPerSecond) : rate;
}

std::optional<double> TProgressTracker::EstimateSecondsLeft(const TProgress& progress, int32_t nowMs) const {
    if (progress.Transfer) {
        if (!progress.BytesPerSecond || *progress.BytesPerSecond <= 0) return std::nullopt;
        return static_cast<double>(progress.Transfer->Total - progress.Transfer->Sent) / *progress.BytesPerSecond;
    }
    const double elapsed = MsBetween(FStartMs, nowMs) / 1000.0;
    if (elapsed * 1000 < ShortestMeasureMs || progress.Percent <= 0 || progress.Percent >= 100) return std::nullopt;
    return elapsed * (100 - progress.Percent) / progress.Percent;
}
