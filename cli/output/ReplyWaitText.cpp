/*
 * Builds the live line and the log notice for a wait on the bootloader's reply. Both draw on the
 * same helpers, which choose words by what is awaited, so line and notice name the same step. The
 * live text tries LiveForm at rising shortness until one fits the width, then shortens the quoted
 * status, and last cuts the whole line. Nothing is kept between calls.
 */
#include "cli/output/ReplyWaitText.h"

#include <algorithm>

#include "cli/TextWrap.h"
#include "cli/output/ProgressText.h"

namespace {

const char StopHint[] = " (Ctrl-C stops)";
// The least of a status line worth quoting on a narrow live line.
constexpr size_t ShortestQuotedStatus = 12;

const char* Command(TUploadAwait awaited) {
    switch (awaited) {
        case TUploadAwait::LineCountReset: return "R";
        case TUploadAwait::LineCount: return "C";
        default: return "W";
    }
}

const char* Doing(TUploadAwait awaited) {
    switch (awaited) {
        case TUploadAwait::LineCountReset: return "resetting the line counter";
        case TUploadAwait::LineCount: return "verifying the line count";
        default: return "flashing";
    }
}

// A LastStatus counts only while a flash status is awaited; one left in the struct during a wait
// for "R" or "C" is ignored.
bool HasStatus(const TReplyWait& wait) { return wait.Awaited == TUploadAwait::FlashStatus && !wait.LastStatus.empty(); }

std::string Awaited(const TReplyWait& wait) {
    if (wait.Awaited != TUploadAwait::FlashStatus) return "the answer";
    return HasStatus(wait) ? "the next" : "the first status";
}

// The live line in three forms, longest first: the hint goes first, then the words around the
// figures. The status line is quoted as given.
std::string LiveForm(const TReplyWait& wait, int shortness, const std::string& status) {
    const std::string waited = DurationText(wait.Seconds) + " ago";
    std::string text = std::string(Doing(wait.Awaited)) + ": ";
    if (HasStatus(wait))
        text += std::string(shortness < 2 ? "last status " : "") + "\"" + status + "\" " + waited;
    else
        text += "\"" + std::string(Command(wait.Awaited)) + "\" sent " + waited;
    text += "; waiting up to " + DurationText(wait.LimitSeconds);
    if (shortness < 2) text += " for " + Awaited(wait);
    if (shortness < 1) text += StopHint;
    return text;
}

// Must stay the highest shortness LiveForm tells apart: the loop ends on it and both fallbacks
// build on it.
constexpr int ShortestForm = 2;

}  // namespace

std::string ReplyWaitLiveText(const TReplyWait& wait, size_t columns) {
    // Made printable before the loop, so that the lengths compared with columns are those of the
    // text shown.
    const std::string status = PrintableText(wait.LastStatus);
    for (int shortness = 0; shortness <= ShortestForm; ++shortness) {
        const std::string text = LiveForm(wait, shortness, status);
        if (text.size() <= columns) return text;
    }
    if (!HasStatus(wait)) return ShortenedText(LiveForm(wait, ShortestForm, status), columns);
    // Then the status line gives way, down to a few characters.
    const size_t others = LiveForm(wait, ShortestForm, "").size();
    // With `flashing: "" 0:42 ago; waiting up to 50:00` the other words take 42 characters: 79
    // columns leave the status 37, while 50 leave 8, raised to 12, and the outer ShortenedText
    // then fits the line to 50. The comparison keeps the unsigned subtraction from wrapping.
    const size_t room = std::max(columns > others ? columns - others : 0, ShortestQuotedStatus);
    return ShortenedText(LiveForm(wait, ShortestForm, ShortenedText(status, room)), columns);
}

std::string ReplyWaitNotice(const TReplyWait& wait) {
    std::string doing = Doing(wait.Awaited);
    // Relies on each text from Doing starting with a lower-case ASCII letter: 'f' becomes 'F'.
    doing[0] = static_cast<char>(doing[0] - 'a' + 'A');
    const std::string limit = DurationText(wait.LimitSeconds);
    std::string text = doing + ": ";
    if (HasStatus(wait))
        text += "the bootloader's last status \"" + PrintableText(wait.LastStatus) + "\"; waiting up to " + limit +
                " for the next.";
    else if (wait.Awaited == TUploadAwait::FlashStatus)
        text += "waiting up to " + limit + " for the bootloader's first status line.";
    else
        text += "waiting up to " + limit + " for the bootloader's answer to \"" + Command(wait.Awaited) + "\".";
    return text + " An interrupt (Ctrl-C) stops the wait.";
}

int ReplyWaitNoticeAfterSeconds(TUploadAwait awaited) { return awaited == TUploadAwait::FlashStatus ? 30 : 10; }
