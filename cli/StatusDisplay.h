// What kavrin-upgrade-cli shows on stderr while it works. Lasting lines (the current action, the
// power-cycle advice, errors) and, on a terminal, one live line redrawn in place with a carriage
// return: the progress bar and the latest status text. Off a terminal there is no animation: the
// progress appears as a plain line at each further tenth. Quiet shows errors only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/ProgressText.h"

class TStatusDisplay {
public:
    enum class TMode { Quiet, Plain, Live };
    using TWriter = std::function<void(const std::string&)>;

    // write puts text on stderr; columns is the terminal's width. Times come from the host's clock.
    TStatusDisplay(TMode mode, TWriter write, int columns);

    TMode Mode() const { return FMode; }

    void Line(const std::string& text);    // a lasting line; not in quiet mode
    void Action(const std::string& text);  // a lasting line that the live line also shows
    void Error(const std::string& text);   // a lasting line in every mode
    void Status(const std::string& text);  // the live line's text
    // A percentage that falls below the last one starts a new progress with its own time.
    void Progress(int percent, std::optional<TTransfer> transfer);
    // Takes the live line off the screen, before another stream writes to the same terminal;
    // the next update puts it back.
    void ClearLive();

    static constexpr int32_t RedrawIntervalMs = 100;
    static constexpr int PlainStepPercent = 10;

private:
    void Redraw(bool force);
    std::string LiveText() const;
    TProgress CurrentProgress() const;

    TMode FMode;
    TWriter FWrite;
    size_t FColumns;

    std::string FStatus;
    bool FProgressActive = false;
    int FPercent = 0;
    std::optional<TTransfer> FTransfer;
    int32_t FProgressStartMs = 0;
    int FPlainShownStep = -1;
    // The time left is estimated when the progress moves and counts down in between, so that it
    // does not jump with every redraw.
    std::optional<double> FSecondsLeft;
    int32_t FEstimatedAtMs = 0;

    size_t FShownWidth = 0;  // characters of the live line now on screen
    int32_t FLastDrawMs = 0;
};
