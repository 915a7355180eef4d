/*
 * Assembles replies byte by byte and builds both waiting and draining on that one reader.
 * WaitForReply calls ReadReplyLine in short slices and tests the text against the prefix after
 * each; FlushInput repeats WaitForReply with an empty prefix until the line is quiet. The
 * finished-line mark lives in TReplyReception, so one record has to accompany the text from call
 * to call. WaitForReply leaves its own read time-outs on the port, which FlushInput puts back at
 * its end.
 */
#include "link/ReplyReception.h"

#include "host/HostServices.h"
#include "host/Reporting.h"

namespace {
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

constexpr long double FlushGiveUpSeconds = 5.0L;
constexpr long double FlushQuietSeconds = 0.5L;
constexpr float FlushPollSeconds = 0.01f;
constexpr int WaitReadTimeoutMs = 10;
}  // namespace

int ReadReplyLine(TReplyReception& reception, std::string& text, TCommPort& port) {
    // A finished line stays in text for the caller and is cleared by the next call, which is also
    // how a line with the wrong prefix is discarded.
    if (reception.ReplyLineDone) {
        text.clear();
        reception.ReplyLineDone = 0;
    }
    for (size_t readThisCall = 0; readThisCall < ReadReplyLineMaxBytes; ++readThisCall) {
        uint8_t byte = 0;
        if (port.Read(&byte, 1) == 0) return 0;
        if (reception.Tap != nullptr) reception.Tap->Heard(byte);
        if (byte == CR || byte == LF) {
            reception.ReplyLineDone = 1;
            return 1;
        }
        if (text.size() < MaxReplyLineBytes) text.push_back(static_cast<char>(byte));
    }
    return 0;
}

void SetReadTimeouts(TCommPort& port, int interval, int multiplier, int constant) {
    const COMMTIMEOUTS timeouts = {static_cast<uint32_t>(interval), static_cast<uint32_t>(multiplier),
                                   static_cast<uint32_t>(constant), 0, 0};
    try {
        port.SetTimeouts(timeouts);
    } catch (...) {
        LogMessage(LogOutcome, "Error setting COM-port timeout values");
    }
}

// With prefix "+" and the bytes "?" CR LF "+A" CR, the first read ends the line "?", which fails
// the prefix test; the second ends an empty line at LF, which is passed over; the third returns
// "+A". On a 0 return, reply may still hold a partial or unwanted line.
int WaitForReply(TReplyReception& reception, std::string& reply, std::string prefix, float limit, int completeLine,
                 TCommPort& port, int shownSeconds) {
    const int32_t start = HostClockMs();
    SetReadTimeouts(port, 0, 0, WaitReadTimeoutMs);
    reply.clear();
    int lastShown = -1;
    // The limit is tested between reads, so the last read can end a little after it.
    while (SecondsSince(start) < limit) {
        const int second = static_cast<int>(SecondsSince(start));
        // Reads return many times a second; the status text is renewed when the whole second
        // changes.
        if (second != lastShown) {
            const int shown = shownSeconds == -1 ? second : shownSeconds;
            const char* plural = shown == 1 ? "" : "s";
            if (!prefix.empty())
                LogPrintf(LogStatusOnly, "Waiting for '%s' (%d second%s)", prefix.c_str(), shown, plural);
            else
                LogPrintf(LogStatusOnly, "Waiting for any data (%d second%s)", shown, plural);
            lastShown = second;
        }
        const int lineEnded = ReadReplyLine(reception, reply, port);
        const bool hasPrefix = prefix.empty() || reply.compare(0, prefix.size(), prefix) == 0;
        if (!reply.empty() && hasPrefix && (completeLine == 0 || lineEnded == 1)) return 1;
        ProcessMessages();
    }
    return 0;
}

const char* FlushFailureText(TFlushResult result) {
    switch (result) {
        case TFlushResult::KeptArriving: return "Timeout while trying to flush incoming data";
        case TFlushResult::RestoreFailed: return "Error restoring COM-port timeout values";
        default: return "";
    }
}

TFlushResult FlushInput(TReplyReception& reception, TCommPort& port) {
    const int32_t start = HostClockMs();
    int32_t lastData = HostClockMs();
    LogMessage(LogStep, "Flushing serial port");
    COMMTIMEOUTS saved;
    port.GetTimeouts(saved);

    std::string discarded;
    while (SecondsSince(start) <= FlushGiveUpSeconds && SecondsSince(lastData) < FlushQuietSeconds) {
        const int second = static_cast<int>(SecondsSince(start));
        // Each wait lasts about 0.01 s and would show 0 seconds, so the drain's own seconds are
        // passed in. Data found here restarts the 0.5 s of quiet.
        if (WaitForReply(reception, discarded, "", FlushPollSeconds, 0, port, second) == 1) lastData = HostClockMs();
        ProcessMessages();
    }

    try {
        // Restored before the outcome is judged, so a refusal here is reported even when data also
        // kept arriving.
        port.SetTimeouts(saved);
    } catch (...) {
        LogMessage(LogOutcome, FlushFailureText(TFlushResult::RestoreFailed));
        return TFlushResult::RestoreFailed;
    }
    if (SecondsSince(start) > FlushGiveUpSeconds) {
        LogMessage(LogStep, FlushFailureText(TFlushResult::KeptArriving));
        return TFlushResult::KeptArriving;
    }
    return TFlushResult::Quiet;
}
