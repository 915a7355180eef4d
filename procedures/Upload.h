// Image upload and flashing: sends one Intel HEX image line by line to the bootloader, has it
// confirm the number of record lines, optionally flash the image and optionally restart.
// A step function over UploadState:
//   1 start (flush input)  2 reset line count ("R")  3 send lines (50 a call, or fewer when the line
//   is slow: a call ends after 50 ms)  4 verify count ("C")
//   5 flash or not ("W")   6 flashing (one status line a call)  7 restart ("S")  8 done  9 failed
#pragma once

#include <cstddef>

#include "procedures/UpgradeSession.h"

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
TUploadAwait UploadAwaits(int8_t state);
// The longest it waits for that; 0 for Nothing.
float UploadAwaitLimitSeconds(TUploadAwait awaited);

// Prepared by the caller in the session: ImageData, ImageSize, FlashAfterUpload, RestartAfterUpload,
// UploadState = 1.
void UploadStep(TUpgradeSession& session);
