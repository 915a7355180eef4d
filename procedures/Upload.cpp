#include "procedures/Upload.h"

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReplyReception.h"
#include "procedures/UpgradeSession.h"

namespace {
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr size_t LongestLine = UploadLineBufferBytes - 1;  // 9999 bytes and the closing zero
constexpr char FlashSuccessText[] = "Verifying Flash ROM...Ok";

int32_t BytesSent(const TUpgradeSession& session) {
    return static_cast<int32_t>(session.ImageCursor - session.ImageData);
}

// Percentage of the image sent, in signed 32-bit arithmetic. An empty image (never in a valid
// build) counts as fully sent rather than dividing by zero.
int32_t PercentSent(const TUpgradeSession& session) {
    if (session.ImageTotal <= 0) return 100;
    return static_cast<int32_t>(static_cast<int64_t>(BytesSent(session)) * 100 / session.ImageTotal);
}

void Start(TUpgradeSession& session) {
    session.ProgressPercent = 0;
    session.ImageTotal = session.ImageSize;
    session.ImageCursor = session.ImageData;
    if (session.ImageData == nullptr || session.ImageSize <= 0) {
        // Nothing to send: a receiver must never be told to flash an empty image.
        LogMessage(LogOutcome, "No image to upload");
        session.UploadState = UploadFailed;
        return;
    }
    session.UploadState = FlushInput(session, session.CommPort) != 0 ? UploadFailed : UploadResetLineCount;
}

void ResetLineCount(TUpgradeSession& session) {
    LogMessage(LogStep, "Resetting DSP linecounter");
    session.CommPort.WriteString("R\r\n");
    if (WaitForReply(session, session.ReplyText, "+", UploadAnswerLimitSeconds, 1, session.CommPort, -1) == 1) {
        session.LinesSent = 0;
        LogMessage(LogStep, "Uploading firmware...");
        session.UploadState = UploadSending;
    } else {
        LogMessage(LogOutcome, "Timeout while trying to reset line counter");
    }
}

// Copies the next line of the image into buffer (at most 9999 bytes, zero-terminated) and repairs
// a bare LF line end to CR LF. Never reads beyond the image.
void TakeNextLine(TUpgradeSession& session, char (&buffer)[UploadLineBufferBytes]) {
    const uint8_t* const end = session.ImageData + session.ImageSize;
    size_t copied = 0;
    while (session.ImageCursor < end && copied < LongestLine - 1 && *session.ImageCursor != LF) {
        buffer[copied++] = static_cast<char>(*session.ImageCursor++);
    }
    if (session.ImageCursor < end) buffer[copied++] = static_cast<char>(*session.ImageCursor++);
    buffer[copied] = 0;

    const size_t length = std::strlen(buffer);
    if (length > 0 && length < LongestLine && static_cast<uint8_t>(buffer[length - 1]) == LF &&
        (length == 1 || static_cast<uint8_t>(buffer[length - 2]) != CR)) {
        buffer[length - 1] = static_cast<char>(CR);
        buffer[length] = static_cast<char>(LF);
        buffer[length + 1] = 0;
    }
}

void SendLines(TUpgradeSession& session) {
    char buffer[UploadLineBufferBytes];
    const int32_t batchStart = HostClockMs();
    for (int pass = 0; pass < UploadLinesPerCall; ++pass) {
        if (pass > 0 && SecondsSince(batchStart) * 1000 >= UploadBatchMs) return;
        if (BytesSent(session) >= session.ImageSize) {
            LogPrintf(LogStep, "%d lines uploaded", session.LinesSent);
            session.ProgressPercent = PercentSent(session);
            session.UploadState = UploadVerifyCount;
            return;
        }
        TakeNextLine(session, buffer);
        // Blank lines (an editor's after the end record) mean nothing to the bootloader.
        if (buffer[std::strspn(buffer, " \t\r\n")] == 0) continue;
        session.CommPort.WriteString(buffer);
        if (buffer[0] == ':') {
            if (session.LinesSent % 100 == 0) {
                session.ProgressPercent = PercentSent(session);
                LogPrintf(LogStatusOnly, "%d lines uploaded (%d%%)", session.LinesSent, session.ProgressPercent);
            }
            ++session.LinesSent;
        }
    }
}

// The count in a "+<count>" answer: white space skipped, an optional sign, decimal digits up to the
// first other character; no digits gives 0. Saturates instead of overflowing on absurd answers.
int32_t CountInAnswer(const std::string& reply) {
    const char* text = reply.c_str() + (reply.empty() ? 0 : 1);
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void VerifyCount(TUpgradeSession& session) {
    session.CommPort.WriteString("C\r\n");
    if (WaitForReply(session, session.ReplyText, "+", UploadAnswerLimitSeconds, 1, session.CommPort, -1) != 1) {
        LogMessage(LogOutcome, "Timeout while trying to verify number of lines received");
        session.UploadState = UploadFailed;
        return;
    }
    const int32_t reported = CountInAnswer(session.ReplyText);
    if (reported == session.LinesSent) {
        LogMessage(LogStep, "File uploaded OK");
        session.UploadState = UploadFlashOrNot;
    } else {
        LogPrintf(LogOutcome, "Mismatch: uploaded %d lines; DSP reported %d lines received", session.LinesSent,
                  reported);
        session.UploadState = UploadFailed;
    }
}

void FlashOrNot(TUpgradeSession& session) {
    if (session.FlashAfterUpload != 0) {
        session.CommPort.WriteString("W\r\n");
        LogMessage(LogStep, "Flash command given");
        session.UploadState = UploadFlashing;
    } else {
        session.UploadState = UploadRestart;
    }
}

void AwaitFlashStatus(TUpgradeSession& session) {
    if (WaitForReply(session, session.ReplyText, "-", UploadFlashStatusLimitSeconds, 1, session.CommPort, -1) != 1) {
        LogMessage(LogOutcome, "Time-out while flashing firmware!");
        session.UploadState = UploadFailed;
        return;
    }
    LogMessage(LogStep, "Status: " + session.ReplyText);
    if (session.ReplyText.find(FlashSuccessText) != std::string::npos) {
        LogMessage(LogOutcome, "Flash succesful!");
        session.UploadState = UploadRestart;
    }
}

void Restart(TUpgradeSession& session) {
    if (session.RestartAfterUpload != 0) session.CommPort.WriteString("S\r\n");
    session.UploadState = UploadDone;
}
}  // namespace

TUploadAwait UploadAwaits(int8_t state) {
    switch (state) {
        case UploadResetLineCount: return TUploadAwait::LineCountReset;
        case UploadVerifyCount: return TUploadAwait::LineCount;
        case UploadFlashing: return TUploadAwait::FlashStatus;
        default: return TUploadAwait::Nothing;
    }
}

float UploadAwaitLimitSeconds(TUploadAwait awaited) {
    switch (awaited) {
        case TUploadAwait::LineCountReset:
        case TUploadAwait::LineCount: return UploadAnswerLimitSeconds;
        case TUploadAwait::FlashStatus: return UploadFlashStatusLimitSeconds;
        default: return 0;
    }
}

void UploadStep(TUpgradeSession& session) {
    switch (session.UploadState) {
        case UploadStart: Start(session); break;
        case UploadResetLineCount: ResetLineCount(session); break;
        case UploadSending: SendLines(session); break;
        case UploadVerifyCount: VerifyCount(session); break;
        case UploadFlashOrNot: FlashOrNot(session); break;
        case UploadFlashing: AwaitFlashStatus(session); break;
        case UploadRestart: Restart(session); break;
        default: break;
    }
}
