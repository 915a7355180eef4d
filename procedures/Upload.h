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

// Prepared by the caller in the session: ImageData, ImageSize, FlashAfterUpload, RestartAfterUpload,
// UploadState = 1.
void UploadStep(TUpgradeSession& session);
