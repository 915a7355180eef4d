// Image upload and flashing: sends one Intel HEX image line by line to the bootloader, has it
// confirm the number of record lines, optionally flash the image and optionally restart.
// A step function over UploadState:
//   1 start (flush input)  2 reset line count ("R")  3 send lines (50 a call, or fewer when the line
//   is slow: a call ends after 50 ms)  4 verify count ("C")
//   5 flash or not ("W")   6 flashing (one status line a call)  7 restart ("S")  8 done  9 failed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "procedures/ReceiverLine.h"

// The states of an upload, numbered as the activity log and the tests know them; the last two are
// final.
enum class UploadState : int8_t {
    Start = 1,
    ResetLineCount = 2,
    Sending = 3,
    VerifyCount = 4,
    FlashOrNot = 5,
    Flashing = 6,
    Restart = 7,
    Done = 8,
    Failed = 9,
};

// Why an upload ended in its failed state.
enum class TUploadFailure {
    None,
    NoImage,        // nothing to send
    LineNotQuiet,   // the receiver kept sending while the input was to be drained
    NoAnswer,       // no answer to "C" within its limit
    CountDiffers,   // the bootloader counted other lines than were sent
    FlashTimedOut,  // no status line within its limit while the bootloader flashed
};

// One image upload: what to send and what to do after it (set by the caller before the first
// step), the procedure's own progress between steps, and why it failed. The caller reads the
// progress and the failure, never writes them.
struct TImageUpload {
    const uint8_t* ImageData = nullptr;  // first byte of the image
    int32_t ImageSize = 0;               // its length in bytes
    bool FlashAfterUpload = false;       // send the flash command after a verified upload
    bool RestartAfterUpload = false;     // send the restart command at the end of the run

    UploadState State = UploadState::Start;  // the step the next call does
    const uint8_t* ImageCursor = nullptr;    // next byte to send
    int32_t ImageTotal = 0;                  // ImageSize when the run started; divisor of the percentage
    int32_t ProgressPercent = 0;             // 0..100 of the image's bytes sent
    int32_t LinesSent = 0;                   // record lines sent since the line counter was reset
    bool EndRecordSent = false;              // the end record went out: blank lines after it are not sent

    TUploadFailure Failure = TUploadFailure::None;
    int32_t LinesReported = 0;  // the bootloader's count, when it differed
    std::string FailureText;    // the activity-log line that told the failure
};

constexpr size_t UploadLineBufferBytes = 10000;
constexpr int UploadLinesPerCall = 50;
// A call that sends lines ends after this long even before its 50 lines: once the device's transmit
// queue is full every line waits for the line, and the loop must still take up Cancel promptly.
constexpr int UploadBatchMs = 50;

// How long a call waits for the bootloader: for its answer to "R" or "C", and for each status line
// while it flashes (a fresh limit for every line).
constexpr float UploadAnswerLimitSeconds = 1000.0f;
constexpr float UploadFlashStatusLimitSeconds = 3000.0f;

// What a call in a state waits for from the bootloader.
enum class TUploadAwait { Nothing, LineCountReset, LineCount, FlashStatus };
TUploadAwait UploadAwaits(UploadState state);
// The longest it waits for that; 0 for Nothing.
float UploadAwaitLimitSeconds(TUploadAwait awaited);

// Does the work of the upload's current state once and leaves the state for the next call.
void UploadStep(TImageUpload& upload, TReceiverLine& line);
