#include "procedures/Upload.h"

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReplyReception.h"
#include "procedures/IntelHexRecord.h"

namespace {
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr size_t LongestLine = UploadLineBufferBytes - 1;  // 9999 bytes and the closing zero
constexpr char FlashSuccessText[] = "Verifying Flash ROM...Ok";

int32_t BytesSent(const TImageUpload& upload) { return static_cast<int32_t>(upload.ImageCursor - upload.ImageData); }

// Ends the upload in its failed state, told in the activity log in the words a caller also gets.
void Fail(TImageUpload& upload, TUploadFailure why, const std::string& text) {
    LogMessage(LogOutcome, text);
    upload.Failure = why;
    upload.FailureText = text;
    upload.State = UploadState::Failed;
}

// Percentage of the image sent, in signed 32-bit arithmetic. An empty image (never in a valid
// build) counts as fully sent rather than dividing by zero.
int32_t PercentSent(const TImageUpload& upload) {
    if (upload.ImageTotal <= 0) return 100;
    return static_cast<int32_t>(static_cast<int64_t>(BytesSent(upload)) * 100 / upload.ImageTotal);
}

void Start(TImageUpload& upload, TReceiverLine& line) {
    upload.ProgressPercent = 0;
    upload.ImageTotal = upload.ImageSize;
    upload.ImageCursor = upload.ImageData;
    upload.Failure = TUploadFailure::None;
    upload.FailureText.clear();
    upload.EndRecordSent = false;
    if (upload.ImageData == nullptr || upload.ImageSize <= 0) {
        // Nothing to send: a receiver must never be told to flash an empty image.
        Fail(upload, TUploadFailure::NoImage, "No image to upload");
        return;
    }
    const TFlushResult flushed = FlushInput(line, line.CommPort);
    if (flushed == TFlushResult::Quiet) {
        upload.State = UploadState::ResetLineCount;
        return;
    }
    // Drain already told why in the activity log.
    upload.Failure = TUploadFailure::LineNotQuiet;
    upload.FailureText = FlushFailureText(flushed);
    upload.State = UploadState::Failed;
}

void ResetLineCount(TImageUpload& upload, TReceiverLine& line) {
    LogMessage(LogStep, "Resetting DSP linecounter");
    line.CommPort.WriteString("R\r\n");
    if (WaitForReply(line, line.ReplyText, "+", UploadAnswerLimitSeconds, 1, line.CommPort, -1) == 1) {
        upload.LinesSent = 0;
        LogMessage(LogStep, "Uploading firmware...");
        upload.State = UploadState::Sending;
    } else {
        LogMessage(LogOutcome, "Timeout while trying to reset line counter");
    }
}

// Copies the next line of the image into buffer (at most 9999 bytes, zero-terminated) and repairs
// a bare LF line end to CR LF. Never reads beyond the image.
void TakeNextLine(TImageUpload& upload, char (&buffer)[UploadLineBufferBytes]) {
    const uint8_t* const end = upload.ImageData + upload.ImageSize;
    size_t copied = 0;
    while (upload.ImageCursor < end && copied < LongestLine - 1 && *upload.ImageCursor != LF) {
        buffer[copied++] = static_cast<char>(*upload.ImageCursor++);
    }
    if (upload.ImageCursor < end) buffer[copied++] = static_cast<char>(*upload.ImageCursor++);
    buffer[copied] = 0;

    const size_t length = std::strlen(buffer);
    if (length > 0 && length < LongestLine && static_cast<uint8_t>(buffer[length - 1]) == LF &&
        (length == 1 || static_cast<uint8_t>(buffer[length - 2]) != CR)) {
        buffer[length - 1] = static_cast<char>(CR);
        buffer[length] = static_cast<char>(LF);
        buffer[length + 1] = 0;
    }
}

void SendLines(TImageUpload& upload, TReceiverLine& line) {
    char buffer[UploadLineBufferBytes];
    const int32_t batchStart = HostClockMs();
    for (int pass = 0; pass < UploadLinesPerCall; ++pass) {
        if (pass > 0 && SecondsSince(batchStart) * 1000 >= UploadBatchMs) return;
        if (BytesSent(upload) >= upload.ImageSize) {
            LogPrintf(LogStep, "%d lines uploaded", upload.LinesSent);
            upload.ProgressPercent = PercentSent(upload);
            upload.State = UploadState::VerifyCount;
            return;
        }
        TakeNextLine(upload, buffer);
        // Blank lines after the end record (an editor's) mean nothing to the bootloader and are
        // never sent; every other line goes out as the image holds it.
        if (upload.EndRecordSent && buffer[std::strspn(buffer, " \t\r\n")] == 0) continue;
        line.CommPort.WriteString(buffer);
        if (RecordTypeOfText(buffer, std::strlen(buffer)) == EndOfFileRecord) upload.EndRecordSent = true;
        if (buffer[0] == ':') {
            if (upload.LinesSent % 100 == 0) {
                upload.ProgressPercent = PercentSent(upload);
                LogPrintf(LogStatusOnly, "%d lines uploaded (%d%%)", upload.LinesSent, upload.ProgressPercent);
            }
            ++upload.LinesSent;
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

void VerifyCount(TImageUpload& upload, TReceiverLine& line) {
    line.CommPort.WriteString("C\r\n");
    if (WaitForReply(line, line.ReplyText, "+", UploadAnswerLimitSeconds, 1, line.CommPort, -1) != 1) {
        Fail(upload, TUploadFailure::NoAnswer, "Timeout while trying to verify number of lines received");
        return;
    }
    const int32_t reported = CountInAnswer(line.ReplyText);
    if (reported == upload.LinesSent) {
        LogMessage(LogStep, "File uploaded OK");
        upload.State = UploadState::FlashOrNot;
    } else {
        upload.LinesReported = reported;
        Fail(upload, TUploadFailure::CountDiffers,
             "Mismatch: uploaded " + std::to_string(upload.LinesSent) + " lines; DSP reported " +
                 std::to_string(reported) + " lines received");
    }
}

void FlashOrNot(TImageUpload& upload, TReceiverLine& line) {
    if (upload.FlashAfterUpload) {
        line.CommPort.WriteString("W\r\n");
        LogMessage(LogStep, "Flash command given");
        upload.State = UploadState::Flashing;
    } else {
        upload.State = UploadState::Restart;
    }
}

void AwaitFlashStatus(TImageUpload& upload, TReceiverLine& line) {
    if (WaitForReply(line, line.ReplyText, "-", UploadFlashStatusLimitSeconds, 1, line.CommPort, -1) != 1) {
        Fail(upload, TUploadFailure::FlashTimedOut, "Time-out while flashing firmware!");
        return;
    }
    LogMessage(LogStep, "Status: " + line.ReplyText);
    if (line.ReplyText.find(FlashSuccessText) != std::string::npos) {
        LogMessage(LogOutcome, "Flash succesful!");
        upload.State = UploadState::Restart;
    }
}

void Restart(TImageUpload& upload, TReceiverLine& line) {
    if (upload.RestartAfterUpload) line.CommPort.WriteString("S\r\n");
    upload.State = UploadState::Done;
}
}  // namespace

TUploadAwait UploadAwaits(UploadState state) {
    switch (state) {
        case UploadState::ResetLineCount: return TUploadAwait::LineCountReset;
        case UploadState::VerifyCount: return TUploadAwait::LineCount;
        case UploadState::Flashing: return TUploadAwait::FlashStatus;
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

void UploadStep(TImageUpload& upload, TReceiverLine& line) {
    switch (upload.State) {
        case UploadState::Start: Start(upload, line); break;
        case UploadState::ResetLineCount: ResetLineCount(upload, line); break;
        case UploadState::Sending: SendLines(upload, line); break;
        case UploadState::VerifyCount: VerifyCount(upload, line); break;
        case UploadState::FlashOrNot: FlashOrNot(upload, line); break;
        case UploadState::Flashing: AwaitFlashStatus(upload, line); break;
        case UploadState::Restart: Restart(upload, line); break;
        default: break;
    }
}
