// What the upgrade sequence tells about the runs it does, as typed events, so that a front end
// never works it out from display texts or from the procedures' state. The wizard's page logic
// turns them into widgets; the command line builds its live line, progress objects and waits from
// them.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/CommTypes.h"
#include "procedures/AfterRestart.h"
#include "procedures/LineHeard.h"
#include "procedures/Upload.h"

// The runs of one upgrade, in the order they can happen.
enum class TUpgradeRun {
    BootMode,       // boot-mode entry
    Firmware,       // the firmware image, flashed
    SettingsReset,  // the settings-reset image
    FinalWait,      // the receiver erases, restarts and reconfigures
};

enum class TRunOutcome {
    Done,       // boot mode established, an upload done, the final wait over
    Failed,     // the procedure's failed state, or a port failure that ended the run
    Cancelled,  // the user confirmed Cancel
};

// What the receiver is being made to do, as the current-action box tells it.
enum class TUpgradeAction {
    UploadingFirmware,  // a firmware run begins
    Flashing,           // the firmware's line count was confirmed: the flash command follows
    ClearingSettings,   // a settings-reset run begins
    Restarting,         // the settings-reset image was taken: the receiver erases and restarts
};

struct TRunBegin {
    TUpgradeRun Run = TUpgradeRun::BootMode;
    int32_t ImageSize = 0;  // bytes of the image an upload run sends; 0 for the other runs
    DCB Line{};             // the port's line settings as the run begins (rate and frame)
};

// After every step of an upload run, and on every pass of the final wait.
struct TRunProgress {
    int Percent = 0;         // 0..100, as the progress bar shows it
    int32_t BytesSent = 0;   // of the image; 0 in the final wait
    int32_t TotalBytes = 0;  // the image's size; 0 in the final wait
};

// After every poll for the bootloader.
struct TBootPolling {
    int SecondsWaited = 0;     // whole seconds since polling began, truncated
    int LimitSeconds = 0;      // when polling gives up
    bool AdviceShown = false;  // the power-cycle advice is on the page
};

// Before a step of an upload run that waits for the bootloader: for its answer to "R" or "C", or
// for its next status line while it flashes. The wait is over with the progress that follows the
// step (or with the run's end, when the step throws).
struct TReplyAwaited {
    TUploadAwait Awaited = TUploadAwait::Nothing;
    int LimitSeconds = 0;    // when the step gives up waiting
    std::string LastStatus;  // while flashing: the last status line of this run; empty before the first
};

// How boot-mode entry ended, told just before its run's end: the facts only that run has.
struct TBootModeEnd {
    std::string PortPath;          // the device path the run used
    bool PortOpened = false;       // the port opened: the reset burst and the polls went out
    bool BootEstablished = false;  // the bootloader greeted (also when a cancel came in the same pass)
    bool PortOpen = false;         // the port is still open as the run ends
    uint32_t OpenSystemError = 0;  // the platform's error number when the port could not be opened
    TLineHeard LineHeard;          // what the polls heard
};

struct TRunEnd {
    TUpgradeRun Run = TUpgradeRun::BootMode;
    TRunOutcome Outcome = TRunOutcome::Failed;
    int8_t FinalState = 0;  // of the run's procedure (BootState, UploadState); 0 for the final wait
};

// Before a further attempt at the upgrade, after one that failed with nothing written to flash.
struct TAttemptBegin {
    int Attempt = 2;   // from 1; the first attempt is not told
    int Attempts = 2;  // the most there will be
};

// What the upgrade got done, as its work ends without a next step: boot mode not established, or
// the uploads over (whatever their outcome).
struct TSessionEnd {
    TRunOutcome Outcome = TRunOutcome::Failed;  // Done: the last run succeeded; Cancelled wins over both
    bool PortOpened = false;                    // the reset burst and the polls went out
    bool BootEstablished = false;               // the bootloader greeted: the receiver is in boot mode
    bool FlashCommandSent = false;              // "W": the bootloader began to rewrite its flash
    bool FirmwareFlashed = false;               // the flash was verified
    bool SettingsReset = false;                 // the settings-reset image was taken
    bool Restarted = false;                     // "S": the receiver left its bootloader to run its firmware
    bool HandedBack = false;  // that "S" went out with nothing written: the receiver runs its present firmware
};

// Every event has a default that ignores it: a listener overrides only what it shows.
class TRunEvents {
public:
    virtual ~TRunEvents() = default;
    virtual void RunBegan(const TRunBegin&) {}
    virtual void ActionBegan(TUpgradeAction) {}
    virtual void ProgressMade(const TRunProgress&) {}
    virtual void BootPolled(const TBootPolling&) {}
    virtual void ReplyAwaited(const TReplyAwaited&) {}
    virtual void BootModeEnded(const TBootModeEnd&) {}
    virtual void RunEnded(const TRunEnd&) {}
    virtual void SessionEnded(const TSessionEnd&) {}
    // What the line carried after the receiver's restart, once the listening is over.
    virtual void AfterRestartHeard(const TAfterRestart&) {}
    virtual void AttemptBegan(const TAttemptBegin&) {}
};
