#include "procedures/Upload.h"

#include <cstdlib>
#include <cstring>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReplyReception.h"
#include "procedures/UpgradeState.h"

namespace {
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr size_t LongestLine = UploadLineBufferBytes - 1;  // 9999 bytes and the closing zero
constexpr float AnswerLimitSeconds = 1000.0f;
constexpr float FlashStatusLimitSeconds = 3000.0f;
constexpr char FlashSuccessText[] = "Verifying Flash ROM...Ok";

int32_t BytesSent() { return static_cast<int32_t>(ImageCursor - ImageData); }

// Percentage of the image sent, in signed 32-bit arithmetic. An empty image (never in a valid
// build) counts as fully sent rather than dividing by zero.
int32_t PercentSent() {
    if (ImageTotal <= 0) return 100;
    return static_cast<int32_t>(static_cast<int64_t>(BytesSent()) * 100 / ImageTotal);
}

void Start() {
    ProgressPercent = 0;
    ImageTotal = ImageSize;
    ImageCursor = ImageData;
    if (ImageData == nullptr || ImageSize <= 0) {
        // Nothing to send: a receiver must never be told to flash an empty image.
        LogMessage(LogOutcome, "No image to upload");
        UploadState = UploadFailed;
        return;
    }
    UploadState = FlushInput(CommPort) != 0 ? UploadFailed : UploadResetLineCount;
}

void ResetLineCount() {
    LogMessage(LogStep, "Resetting DSP linecounter");
    CommPort.WriteString("R\r\n");
    if (WaitForReply(ReplyText, "+", AnswerLimitSeconds, 1, CommPort, -1) == 1) {
        LinesSent = 0;
        LogMessage(LogStep, "Uploading firmware...");
        UploadState = UploadSending;
    } else {
        LogMessage(LogOutcome, "Timeout while trying to reset line counter");
    }
}

// Copies the next line of the image into buffer (at most 9999 bytes, zero-terminated) and repairs
// a bare LF line end to CR LF. Never reads beyond the image.
void TakeNextLine(char (&buffer)[UploadLineBufferBytes]) {
    const uint8_t* const end = ImageData + ImageSize;
    size_t copied = 0;
    while (ImageCursor < end && copied < LongestLine - 1 && *ImageCursor != LF) {
        buffer[copied++] = static_cast<char>(*ImageCursor++);
    }
    if (ImageCursor < end) buffer[copied++] = static_cast<char>(*ImageCursor++);
    buffer[copied] = 0;

    const size_t length = std::strlen(buffer);
    if (length > 0 && length < LongestLine && static_cast<uint8_t>(buffer[length - 1]) == LF &&
        (length == 1 || static_cast<uint8_t>(buffer[length - 2]) != CR)) {
        buffer[length - 1] = static_cast<char>(CR);
        buffer[length] = static_cast<char>(LF);
        buffer[length + 1] = 0;
    }
}

void SendLines() {
    char buffer[UploadLineBufferBytes];
    const int32_t batchStart = HostClockMs();
    for (int pass = 0; pass < UploadLinesPerCall; ++pass) {
        if (pass > 0 && SecondsSince(batchStart) * 1000 >= UploadBatchMs) return;
        if (BytesSent() >= ImageSize) {
            LogPrintf(LogStep, "%d lines uploaded", LinesSent);
            ProgressPercent = PercentSent();
            UploadState = UploadVerifyCount;
            return;
        }
        TakeNextLine(buffer);
        CommPort.WriteString(buffer);
        if (buffer[0] == ':') {
            if (LinesSent % 100 == 0) {
                ProgressPercent = PercentSent();
                LogPrintf(LogStatusOnly, "%d lines uploaded (%d%%)", LinesSent, ProgressPercent);
            }
            ++LinesSent;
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

void VerifyCount() {
    CommPort.WriteString("C\r\n");
    if (WaitForReply(ReplyText, "+", AnswerLimitSeconds, 1, CommPort, -1) != 1) {
        LogMessage(LogOutcome, "Timeout while trying to verify number of lines received");
        UploadState = UploadFailed;
        return;
    }
    const int32_t reported = CountInAnswer(ReplyText);
    if (reported == LinesSent) {
        LogMessage(LogStep, "File uploaded OK");
        UploadState = UploadFlashOrNot;
    } else {
        LogPrintf(LogOutcome, "Mismatch: uploaded %d lines; DSP reported %d lines received", LinesSent, reported);
        UploadState = UploadFailed;
    }
}

void FlashOrNot() {
    if (FlashAfterUpload != 0) {
        CommPort.WriteString("W\r\n");
        LogMessage(LogStep, "Flash command given");
        UploadState = UploadFlashing;
    } else {
        UploadState = UploadRestart;
    }
}

void AwaitFlashStatus() {
    if (WaitForReply(ReplyText, "-", FlashStatusLimitSeconds, 1, CommPort, -1) != 1) {
        LogMessage(LogOutcome, "Time-out while flashing firmware!");
        UploadState = UploadFailed;
        return;
    }
    LogMessage(LogStep, "Status: " + ReplyText);
    if (ReplyText.find(FlashSuccessText) != std::string::npos) {
        LogMessage(LogOutcome, "Flash succesful!");
        UploadState = UploadRestart;
    }
}

void Restart() {
    if (RestartAfterUpload != 0) CommPort.WriteString("S\r\n");
    UploadState = UploadDone;
}
}  // namespace

void UploadStep() {
    switch (UploadState) {
        case UploadStart: Start(); break;
        case UploadResetLineCount: ResetLineCount(); break;
        case UploadSending: SendLines(); break;
        case UploadVerifyCount: VerifyCount(); break;
        case UploadFlashOrNot: FlashOrNot(); break;
        case UploadFlashing: AwaitFlashStatus(); break;
        case UploadRestart: Restart(); break;
        default: break;
    }
}
