#include "cli/output/ReplyWaitText.h"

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

bool HasStatus(const TReplyWait& wait) { return wait.Awaited == TUploadAwait::FlashStatus && !wait.LastStatus.empty(); }

// What the wait has heard and for how long, around the status line (quoted as given).
std::string Heard(const TReplyWait& wait, const std::string& status) {
    const std::string waited = DurationText(wait.Seconds);
    if (HasStatus(wait)) return "last status \"" + status + "\" " + waited + " ago";
    return "\"" + std::string(Command(wait.Awaited)) + "\" sent " + waited + " ago";
}

std::string Awaited(const TReplyWait& wait) {
    if (wait.Awaited != TUploadAwait::FlashStatus) return "the answer";
    return HasStatus(wait) ? "the next" : "the first status";
}

}  // namespace

std::string ReplyWaitLiveText(const TReplyWait& wait, size_t columns) {
    const std::string status = PrintableText(wait.LastStatus);
    const std::string head = std::string(Doing(wait.Awaited)) + ": ";
    const std::string tail = "; waiting up to " + DurationText(wait.LimitSeconds) + " for " + Awaited(wait);
    const auto compose = [&](const std::string& quoted, bool hint) {
        return head + Heard(wait, quoted) + tail + (hint ? StopHint : "");
    };
    const std::string whole = compose(status, true);
    if (whole.size() <= columns) return whole;
    if (!HasStatus(wait)) return ShortenedText(compose(status, false), columns);
    // The status line gives way first, down to a few characters, then the hint.
    for (const bool hint : {true, false}) {
        const size_t others = compose("", hint).size();
        const size_t room = columns > others ? columns - others : 0;
        if (room >= ShortestQuotedStatus) return compose(ShortenedText(status, room), hint);
    }
    return ShortenedText(compose(ShortenedText(status, ShortestQuotedStatus), false), columns);
}

std::string ReplyWaitNotice(const TReplyWait& wait) {
    std::string doing = Doing(wait.Awaited);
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
