// The words and bar of the progress shown on stderr: percentage, bytes sent, rate, time left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Bytes of the image sent so far, while an image goes out.
struct TTransfer {
    int64_t Sent;
    int64_t Total;
};

struct TProgress {
    int Percent = 0;                    // 0..100
    std::optional<TTransfer> Transfer;  // absent while no image goes out (the final wait)
    double ElapsedSeconds = 0;          // since this progress began at 0
    std::optional<double> SecondsLeft;  // shown when known
};

// The time left: from the byte rate while an image goes out, else from how fast the percentage
// rose; unknown until there is something to measure, and once the end is reached.
std::optional<double> EstimateSecondsLeft(const TProgress& progress);

// "[#########-----------]  45%  733/1629 kB  11.4 kB/s  1:18 left". The rate is left out until
// there is something to measure.
std::string ProgressBarText(const TProgress& progress);

// The same without the bar, for a log that is not a terminal: " 45%  733/1629 kB".
std::string ProgressPlainText(const TProgress& progress);

// Minutes and seconds, "1:05"; hours when needed, "2:01:05".
std::string DurationText(double seconds);
