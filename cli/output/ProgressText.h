// The words of the progress shown on stderr: which run, the bar, the percentage, the bytes sent,
// the rate and the time left, fitted to the width of the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Bytes of the image sent so far, while an image goes out.
struct TTransfer {
    int64_t Sent;
    int64_t Total;
};

// What the progress measures: an image going out, or the receiver restarting after the settings
// reset (the final wait).
enum class TRunKind { Firmware, SettingsReset, Restart };

struct TProgress {
    TRunKind Run = TRunKind::Firmware;
    int Percent = 0;                       // 0..100
    std::optional<TTransfer> Transfer;     // absent while no image goes out (the final wait)
    std::optional<double> BytesPerSecond;  // known once there is something to measure
    std::optional<double> SecondsLeft;
};

// "firmware", "settings reset", "restarting".
const char* RunKindText(TRunKind run);

// "firmware [#########-----------]  45%  733/1629 kB  11.5 kB/s  1:18 left", at most columns
// characters: the bar narrows first, then the time left, the rate, the bytes and the bar go.
std::string ProgressLiveText(const TProgress& progress, size_t columns);

// The same without the bar, for stderr off a terminal: "firmware  45%  733/1629 kB  11.5 kB/s".
std::string ProgressPlainText(const TProgress& progress);

// Minutes and seconds, "1:05"; hours when needed, "2:01:05".
std::string DurationText(double seconds);

// "11.5 kB/s".
std::string RateText(double bytesPerSecond);
