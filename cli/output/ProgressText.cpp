/*
 * Words a progress report for people, either fitted to a terminal width with a bar or as a plain
 * line without one. Both forms take their optional parts from Details and join them with Joined;
 * the live form drops parts from the end until the text fits.
 */
#include "cli/output/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int WidestBar = 20;
constexpr int NarrowestBar = 10;
const char Gap[] = "  ";

std::string PercentText(int percent) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d%%", std::clamp(percent, 0, 100));
    return text;
}

std::string BytesText(const TTransfer& transfer) {
    char text[48];
    // Rounds to the nearest 1000 bytes: 1499 shows as 1, 1500 as 2.
    std::snprintf(text, sizeof text, "%lld/%lld kB", static_cast<long long>((transfer.Sent + 500) / 1000),
                  static_cast<long long>((transfer.Total + 500) / 1000));
    return text;
}

std::string Bar(int percent, int cells) {
    // Division rounds down, so the bar is full only at 100: 99% of 20 cells fills 19.
    const int filled = std::clamp(percent, 0, 100) * cells / 100;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(cells - filled), '-') +
           "]";
}

// The optional parts after the percentage, least dispensable first.
std::vector<std::string> Details(const TProgress& progress) {
    // The order decides what a narrow terminal loses, since Joined keeps the first count entries:
    // the time left goes first, the byte counts last.
    std::vector<std::string> details;
    if (progress.Transfer) details.push_back(BytesText(*progress.Transfer));
    if (progress.BytesPerSecond) details.push_back(RateText(*progress.BytesPerSecond));
    if (progress.SecondsLeft) details.push_back(DurationText(*progress.SecondsLeft) + " left");
    return details;
}

std::string Joined(const std::string& head, const std::vector<std::string>& details, size_t count) {
    std::string text = head;
    for (size_t i = 0; i < count && i < details.size(); ++i) text += Gap + details[i];
    return text;
}

}  // namespace

const char* RunKindText(TRunKind run) {
    switch (run) {
        case TRunKind::Firmware: return "firmware";
        case TRunKind::SettingsReset: return "settings reset";
        case TRunKind::Restart: return "restarting";
    }
    return "";
}

std::string ProgressLiveText(const TProgress& progress, size_t columns) {
    const std::string label = RunKindText(progress.Run);
    const std::string percent = PercentText(progress.Percent);
    const std::vector<std::string> details = Details(progress);
    // Every detail with the widest bar that fits; failing that, one detail less.
    for (size_t count = details.size() + 1; count-- > 0;) {
        // Details outrank bar width. With 40 columns, "firmware" and the single detail "12/100
        // kB", the result is a 13-cell bar with the detail, although 20 cells would fit without
        // it.
        for (int cells = WidestBar; cells >= NarrowestBar; --cells) {
            const std::string text = Joined(label + " " + Bar(progress.Percent, cells) + " " + percent, details, count);
            if (text.size() <= columns) return text;
        }
    }
    const std::string bare = label + " " + percent;
    // Reached when even the narrowest bar without details is too wide; the cut keeps the text
    // within the columns, down to empty at zero.
    return bare.size() <= columns ? bare : bare.substr(0, columns);
}

std::string ProgressPlainText(const TProgress& progress) {
    const std::vector<std::string> details = Details(progress);
    return Joined(std::string(RunKindText(progress.Run)) + " " + PercentText(progress.Percent), details,
                  details.size());
}

std::string DurationText(double seconds) {
    // Rounding up before the split lets the carry reach the minutes: 59.2 becomes 60 and prints as
    // 1:00. Negative input counts as zero.
    const auto whole = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string RateText(double bytesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1000.0);
    return text;
}
