// How an upgrade, or one half of it, ended: the outcome, what it got done, and, when it did not
// succeed, the typed reason with its detail. A front end words it from these fields alone.
#pragma once

#include <cstdint>
#include <string>

#include "procedures/AfterRestart.h"
#include "procedures/LineHeard.h"
#include "upgrade/RunEvents.h"

enum class TFailureReason {
    None,           // it succeeded
    PortNotOpened,  // the port could not be opened: SystemError says why
    NoGreeting,     // the bootloader did not greet within the limit: LineHeard says what the line carried
    LineNotQuiet,   // the receiver kept sending when its input was to be drained
    NoAnswer,       // the bootloader did not answer "C" within the limit
    CountDiffers,   // the bootloader counted LinesReported lines; LinesSent went out
    FlashFailed,    // no status line within the limit while the bootloader flashed: LastStatus was the last
    PortFailed,     // the port failed mid-run: PortErrorCode says in what, SystemError why
    ImageRefused,   // there was no image to send
    Cancelled,      // the user stopped it
};

// Whether a run that ended for this reason may be tried again, as far as the reason tells: the
// receiver's flash was not touched and the line still works.
bool FailureMayBeRetried(TFailureReason reason);

// The reason as one word for records that machines read ("count-differs"); "" for None.
const char* FailureReasonName(TFailureReason reason);

struct TFailure {
    TFailureReason Reason = TFailureReason::None;
    std::string Text;           // the activity-log line that told it, when the procedure told one
    std::string PortPath;       // the device path of the port
    uint8_t PortErrorCode = 0;  // CommErrorCode: what failed (PortNotOpened, PortFailed)
    uint32_t SystemError = 0;   // the platform's error number (PortNotOpened, PortFailed)
    int32_t LinesSent = 0;      // CountDiffers
    int32_t LinesReported = 0;  // CountDiffers
    std::string LastStatus;     // FlashFailed: the last status line before the silence
    TLineHeard LineHeard;       // NoGreeting: what the polls heard
};

struct TUpgradeResult {
    TSessionEnd End;  // the outcome and what got done
    TFailure Failure;
    TAfterRestart AfterRestart{};  // what the line carried after the restart; Listened false when no one listened
    int Attempt = 1;               // the attempt this result came from, from 1
    bool Succeeded() const { return End.Outcome == TRunOutcome::Done; }
};
