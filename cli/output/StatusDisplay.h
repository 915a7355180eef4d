// What kavrin-upgrade-cli shows on stderr while it works. Lasting lines (the current action,
// notices such as the power-cycle advice, errors, the result) and, on a terminal, one live line
// redrawn in place with a carriage return: the progress of the run, the wait for the bootloader,
// or the latest status text. Off a terminal there is no animation: the progress appears as a
// plain line at each further tenth. Quiet shows errors only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/output/ProgressText.h"
#include "cli/output/ReplyWaitText.h"

class TStatusDisplay {
public:
    enum class TMode { Quiet, Plain, Live };
    using TWriter = std::function<void(const std::string&)>;

    // write puts text on stderr; columns is the terminal's width. Times come from the host's clock.
    TStatusDisplay(TMode mode, TWriter write, int columns);

    TMode Mode() const { return FMode; }

    void Line(const std::string& text);    // a lasting line; not in quiet mode
    void Action(const std::string& text);  // a lasting line that the live line also shows
    // A lasting paragraph; on a terminal wrapped at blanks to its width.
    void Notice(const std::string& text);
    void Error(const std::string& text);   // a lasting line in every mode
    void Status(const std::string& text);  // the live line's text
    // "waiting for the bootloader: 35 s of 60" on the live line, until the next action or progress.
    void BootWait(int seconds, int limitSeconds);
    // The wait for the bootloader's reply on the live line, until the next action or progress.
    void ReplyWait(const TReplyWait& wait);
    // A percentage that falls, or another run, starts a new progress.
    void Progress(const TProgress& progress);
    // Takes the live line off the screen, before another stream writes to the same terminal;
    // the next update puts it back.
    void ClearLive();
    // Takes the live line away for good: the session's last lines follow.
    void Finish();

    static constexpr int32_t RedrawIntervalMs = 100;
    static constexpr int PlainStepPercent = 10;

private:
    void Redraw(bool force);
    std::string LiveText() const;

    TMode FMode;
    TWriter FWrite;
    size_t FColumns;  // of the live line: one short of the terminal's width

    std::string FStatus;
    std::string FBootWait;
    std::optional<TReplyWait> FReplyWait;
    std::optional<TProgress> FProgress;
    int FPlainShownStep = -1;

    size_t FShownWidth = 0;  // characters of the live line now on screen
    int32_t FLastDrawMs = 0;
};
