/*
 * Formats a progress snapshot as a bar or plain text and estimates the time left. Both forms share
 * Details, so they differ only in the bar. The estimate is not made while formatting: SecondsLeft
 * is shown only if the caller has filled it in.
 */
#include "cli/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int BarCells = 20;
// Below this the rate is mostly the start-up of the run, not the line's speed.
constexpr double ShortestMeasureSeconds = 1.0;

bool RateKnown(const TProgress& progress) {
    if (progress.ElapsedSeconds < ShortestMeasureSeconds || !progress.Transfer) return false;
    return progress.Transfer->Sent > 0 && progress.Transfer->Sent < progress.Transfer->Total;
}

// Call only after RateKnown has returned true: it guarantees a Transfer and a non-zero elapsed
// time.
double BytesPerSecond(const TProgress& progress) {
    return static_cast<double>(progress.Transfer->Sent) / progress.ElapsedSeconds;
}

std::string Details(const TProgress& progress) {
    char part[64];
    std::snprintf(part, sizeof part, "%3d%%", std::clamp(progress.Percent, 0, 100));
    std::string text = part;
    if (progress.Transfer) {
        const TTransfer& transfer = *progress.Transfer;
        // Rounds to the nearest thousand bytes: 732600 becomes 733.
        std::snprintf(part, sizeof part, "  %lld/%lld kB", static_cast<long long>((transfer.Sent + 500) / 1000),
                      static_cast<long long>((transfer.Total + 500) / 1000));
        text += part;
    }
    if (RateKnown(progress)) {
        std::snprintf(part, sizeof part, "  %.1f kB/s", BytesPerSecond(progress) / 1000.0);
        text += part;
    }
    if (progress.SecondsLeft) text += "  " + DurationText(*progress.SecondsLeft) + " left";
    return text;
}

}  // namespace

std::optional<double> EstimateSecondsLeft(const TProgress& progress) {
    if (progress.Transfer) {
        // During a transfer the percentage is no fallback; without a byte rate the time stays
        // unknown.
        if (!RateKnown(progress)) return std::nullopt;
        return static_cast<double>(progress.Transfer->Total - progress.Transfer->Sent) / BytesPerSecond(progress);
    }
    if (progress.ElapsedSeconds < ShortestMeasureSeconds || progress.Percent <= 0 || progress.Percent >= 100)
        return std::nullopt;
    // At 40 percent after 30 s, 30 * 60 / 40 gives 45 s left. The check above keeps the divisor
    // from being zero.
    return progress.ElapsedSeconds * (100 - progress.Percent) / progress.Percent;
}

std::string DurationText(double seconds) {
    // Rounded up, so 0:00 appears only when nothing is left: 64.2 s reads 1:05. Negative input
    // counts as zero.
    const auto whole = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string ProgressBarText(const TProgress& progress) {
    // Integer division rounds down: 45 percent fills 9 cells, 99 percent 19, and only 100 fills
    // the bar. The clamp keeps both string lengths from going negative.
    const int filled = std::clamp(progress.Percent, 0, 100) * BarCells / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(BarCells - filled), '-') + "] " + Details(progress);
}

std::string ProgressPlainText(const TProgress& progress) { return Details(progress); }
