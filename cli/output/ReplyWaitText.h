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

// `Flashing: the bootloader's last status "-Verifying Flash ROM...FAILED"; waiting up to 50:00 for
// the next. An interrupt (Ctrl-C) stops the wait.`
std::string ReplyWaitNotice(const TReplyWait& wait);
