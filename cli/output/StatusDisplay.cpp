#include "cli/output/StatusDisplay.h"

#include <algorithm>
#include <utility>

#include "cli/TextWrap.h"
#include "host/HostServices.h"

namespace {

constexpr size_t MinimumColumns = 20;
// Room the status text needs beside the progress to say anything.
constexpr size_t ShortestStatus = 12;

}  // namespace

// The live line stays one column short of the width: a full line would wrap, and a carriage
// return cannot go back over a wrap.
TStatusDisplay::TStatusDisplay(TMode mode, TWriter write, int columns)
    : FMode(mode),
      FWrite(std::move(write)),
      FColumns(std::max(MinimumColumns, static_cast<size_t>(std::max(columns, 1) - 1))) {}

void TStatusDisplay::Line(const std::string& text) {
    if (FMode == TMode::Quiet) return;
    ClearLive();
    FWrite(text + "\n");
    Redraw(true);
}

void TStatusDisplay::Action(const std::string& text) {
    if (FMode == TMode::Live) {
        FStatus = text;
        FBootWait.clear();
        FReplyWait.reset();
    }
    Line(text);
}

void TStatusDisplay::Notice(const std::string& text) { Line(FMode == TMode::Live ? WrapText(text, FColumns) : text); }

void TStatusDisplay::Error(const std::string& text) {
    ClearLive();
    FWrite(text + "\n");
    Redraw(true);
}

// The texts that the polls put on the status line count seconds without their limit; while the
// wait for the bootloader lasts, its own words stay on the live line.
void TStatusDisplay::Status(const std::string& text) {
    if (FMode != TMode::Live) return;
    FStatus = text;
    Redraw(false);
}

void TStatusDisplay::BootWait(int seconds, int limitSeconds) {
    if (FMode != TMode::Live) return;
    FBootWait = "waiting for the bootloader: " + std::to_string(seconds) + " s of " + std::to_string(limitSeconds);
    Redraw(false);
}

void TStatusDisplay::ReplyWait(const TReplyWait& wait) {
    if (FMode != TMode::Live) return;
    FReplyWait = wait;
    // Once a second, with a new count: never held back by a status text just drawn.
    Redraw(true);
}

void TStatusDisplay::Progress(const TProgress& progress) {
    if (FMode == TMode::Quiet) return;
    if (!FProgress || progress.Run != FProgress->Run || progress.Percent < FProgress->Percent) FPlainShownStep = -1;
    FProgress = progress;
    FBootWait.clear();
    FReplyWait.reset();
    if (FMode == TMode::Live) {
        Redraw(false);
        return;
    }
    const int step = progress.Percent / PlainStepPercent;
    if (step <= FPlainShownStep) return;
    FPlainShownStep = step;
    FWrite(ProgressPlainText(progress) + "\n");
}

void TStatusDisplay::ClearLive() {
    if (FShownWidth == 0) return;
    FWrite("\r" + std::string(FShownWidth, ' ') + "\r");
    FShownWidth = 0;
}

void TStatusDisplay::Finish() {
    ClearLive();
    FStatus.clear();
    FBootWait.clear();
    FReplyWait.reset();
    FProgress.reset();
}

// While the progress moves, the status line only repeats it (the lines counted, the wizard's own
// percentage), so the progress stands alone; once an image is out, the status says what the run
// waits for.
std::string TStatusDisplay::LiveText() const {
    if (!FBootWait.empty()) return ShortenedText(FBootWait, FColumns);
    if (FReplyWait) return ReplyWaitLiveText(*FReplyWait, FColumns);
    const std::string status = PrintableText(FStatus);
    if (!FProgress) return ShortenedText(status, FColumns);
    const bool imageOut = FProgress->Transfer && FProgress->Transfer->Sent >= FProgress->Transfer->Total;
    if (!imageOut || status.empty()) return ProgressLiveText(*FProgress, FColumns);
    TProgress bare = *FProgress;
    bare.Transfer.reset();
    bare.BytesPerSecond.reset();
    const std::string progress = ProgressLiveText(bare, FColumns);
    if (progress.size() + 2 + ShortestStatus > FColumns) return progress;
    return progress + "  " + ShortenedText(status, FColumns - progress.size() - 2);
}

// A terminal gets at most one redraw per interval; one forced after a lasting line puts the live
// line back at once.
void TStatusDisplay::Redraw(bool force) {
    if (FMode != TMode::Live) return;
    const int32_t now = HostClockMs();
    const auto sinceLastDraw = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastDrawMs));
    if (!force && FShownWidth > 0 && sinceLastDraw < RedrawIntervalMs) return;
    FLastDrawMs = now;
    const std::string text = LiveText();
    if (text.empty() && FShownWidth == 0) return;
    std::string out = "\r" + text;
    if (text.size() < FShownWidth) out += std::string(FShownWidth - text.size(), ' ') + "\r" + text;
    FWrite(out);
    FShownWidth = text.size();
}
