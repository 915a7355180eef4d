/*
 * Keeps one redrawable line on stderr while lasting lines scroll past above it. A lasting line
 * first erases the live one, is written with a line feed, and then has the live one drawn again.
 * In live mode, Status and Progress store what they are given and ask for a redraw, which builds
 * its text from that stored state, so an update held back by the interval limit appears with the
 * next draw.
 */
#include "cli/StatusDisplay.h"

#include <algorithm>
#include <utility>

#include "host/HostServices.h"

namespace {
// A reported width of 0 or less also becomes 20, so FColumns - 1 cannot wrap below zero.
constexpr size_t MinimumColumns = 20;
}  // namespace

// The live line stays one column short of the width: a full line would wrap, and a carriage
// return cannot go back over a wrap.
TStatusDisplay::TStatusDisplay(TMode mode, TWriter write, int columns)
    : FMode(mode),
      FWrite(std::move(write)),
      FColumns(std::max(MinimumColumns, static_cast<size_t>(std::max(columns, 0)))) {}

void TStatusDisplay::Line(const std::string& text) {
    if (FMode == TMode::Quiet) return;
    ClearLive();
    FWrite(text + "\n");
    Redraw(true);
}

void TStatusDisplay::Action(const std::string& text) {
    // Stored before Line runs, so that the redraw at its end already shows the new text.
    if (FMode == TMode::Live) FStatus = text;
    Line(text);
}

void TStatusDisplay::Error(const std::string& text) {
    ClearLive();
    FWrite(text + "\n");
    Redraw(true);
}

void TStatusDisplay::Status(const std::string& text) {
    if (FMode != TMode::Live) return;
    FStatus = text;
    Redraw(false);
}

void TStatusDisplay::Progress(int percent, std::optional<TTransfer> transfer) {
    if (FMode == TMode::Quiet) return;
    const int32_t now = HostClockMs();
    if (!FProgressActive || percent < FPercent) {
        FProgressActive = true;
        FProgressStartMs = now;
        // With -1 even step 0 counts as new, so a fresh progress prints its first plain line at
        // once.
        FPlainShownStep = -1;
        FSecondsLeft.reset();
    }
    const bool moved = percent != FPercent || (transfer && (!FTransfer || transfer->Sent != FTransfer->Sent));
    FPercent = percent;
    FTransfer = transfer;
    if (moved || !FSecondsLeft) {
        const TProgress measured{FPercent, FTransfer, static_cast<double>(SecondsSince(FProgressStartMs)), {}};
        FSecondsLeft = EstimateSecondsLeft(measured);
        FEstimatedAtMs = now;
    }
    if (FMode == TMode::Live) {
        Redraw(false);
        return;
    }
    // A jump from 37 to 62 goes from step 3 to step 6 and prints one line, not three.
    const int step = percent / PlainStepPercent;
    if (step <= FPlainShownStep) return;
    FPlainShownStep = step;
    FWrite(ProgressPlainText(CurrentProgress()) + "\n");
}

TProgress TStatusDisplay::CurrentProgress() const {
    TProgress progress{FPercent, FTransfer, static_cast<double>(SecondsSince(FProgressStartMs)), {}};
    if (FSecondsLeft)
        progress.SecondsLeft = std::max(0.0, *FSecondsLeft - static_cast<double>(SecondsSince(FEstimatedAtMs)));
    return progress;
}

void TStatusDisplay::ClearLive() {
    if (FShownWidth == 0) return;
    FWrite("\r" + std::string(FShownWidth, ' ') + "\r");
    FShownWidth = 0;
}

std::string TStatusDisplay::LiveText() const {
    std::string text;
    if (FProgressActive) text = ProgressBarText(CurrentProgress());
    if (!FStatus.empty()) text += (text.empty() ? "" : "  ") + FStatus;
    // Blanking control and non-ASCII bytes keeps one byte to one column, which the width count
    // relies on.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = ' ';
    if (text.size() > FColumns - 1) text.resize(FColumns - 1);
    return text;
}

// A terminal gets at most one redraw per interval; one forced after a lasting line puts the live
// line back at once.
void TStatusDisplay::Redraw(bool force) {
    if (FMode != TMode::Live) return;
    const int32_t now = HostClockMs();
    // Unsigned subtraction stays right when the clock wraps: from 2147483640 to -2147483646 is 10
    // ms.
    const auto sinceLastDraw = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastDrawMs));
    if (!force && FShownWidth > 0 && sinceLastDraw < RedrawIntervalMs) return;
    FLastDrawMs = now;
    const std::string text = LiveText();
    if (text.empty() && FShownWidth == 0) return;
    std::string out = "\r" + text;
    // Going from 30 characters to 24 adds 6 spaces over the old tail, then rewrites the text so
    // the cursor rests at its end.
    if (text.size() < FShownWidth) out += std::string(FShownWidth - text.size(), ' ') + "\r" + text;
    FWrite(out);
    FShownWidth = text.size();
}
