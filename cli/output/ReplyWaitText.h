// The words for a wait for the bootloader's reply: its answer to "R" or "C", or its next status
// line while it flashes, which may take up to 50 minutes a line. The live line says what the run
// waits for, the last status line heard, how long it has waited and the limit; the notice says it
// once for the log.
#pragma once

#include <cstddef>
#include <string>

#include "procedures/Upload.h"

struct TReplyWait {
    TUploadAwait Awaited = TUploadAwait::FlashStatus;
    std::string LastStatus;  // flashing: the last status line heard in this run; empty before the first
    int Seconds = 0;         // waited so far: since the last status line, or since the command went out
    int LimitSeconds = 0;
};

// `flashing: last status "-Verifying Flash ROM...FAILED" 0:42 ago; waiting up to 50:00 for the next
// (Ctrl-C stops)`, at most columns characters: the status line shortens first, then the hint goes.
std::string ReplyWaitLiveText(const TReplyWait& wait, size_t columns);

// How long a wait goes on before its notice is written: well past what a healthy bootloader
// takes, so that a healthy run writes none. Measured against the simulated receiver on a line
// paced at 115200 baud: the answer to "R" within 5 ms; the answer to "C" after 1.9 s, once the
// 22 KB still queued on the way out had gone (a 64-KB driver queue would take 5.7 s); the flash's
// status lines 0.3 to 1.8 s apart. A real flash is not measured here: its steps are given ten
// times the simulated one's whole time.
int ReplyWaitNoticeAfterSeconds(TUploadAwait awaited);

// `Flashing: the bootloader's last status "-Verifying Flash ROM...FAILED"; waiting up to 50:00 for
// the next. An interrupt (Ctrl-C) stops the wait.`
std::string ReplyWaitNotice(const TReplyWait& wait);
