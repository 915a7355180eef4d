// The upgrade of one receiver on one port: boot-mode entry, then the chosen uploads, then the
// final wait. A job goes in, typed events go out while it runs, a typed result comes back. It owns
// the serial line and the procedures' state; a front end reads them, never writes them.
//
// The loops let the host's messages run after every step (host/HostServices.h), so a front end's
// handlers run inside them: a cancel requested there is taken up after the step under way, and a
// TRunStopped thrown there ends the run at once as cancelled. A port failure ends the run as
// failed; anything else thrown there passes on once the run's end has been told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "procedures/BootMode.h"
#include "procedures/ReceiverLine.h"
#include "procedures/Upload.h"
#include "upgrade/RunEvents.h"
#include "upgrade/UpgradeJob.h"
#include "upgrade/UpgradeResult.h"

class TUpgradeSequence {
public:
    // events hear every run; view is boot-mode entry's part of the window (or its stand-in).
    TUpgradeSequence(TRunEvents& events, TBootView& view);

    // The whole upgrade as one call: boot-mode entry on the job's port, then its uploads. A failure
    // that left the flash untouched is tried again up to job.Retries times, each attempt from
    // boot-mode entry on a port opened anew; the result is the last attempt's.
    TUpgradeResult Run(const TUpgradeJob& job);

    // Brings a receiver waiting in its bootloader back into service with its present firmware:
    // boot-mode entry as usual, then "S". Succeeds when "S" went out. Boot-mode entry that heard no
    // greeting is tried again up to retries times.
    TUpgradeResult Restart(const std::string& portText, int retries = 0);

    // The two halves, for a front end that shows them on pages of their own. Boot-mode entry keeps
    // the port open when it succeeds, so that the uploads can follow on it.
    TUpgradeResult EnterBootMode(const std::string& portText);
    TUpgradeResult UploadImages(const TUpgradeJob& job);

    // Asks the run under way to stop after its current step; the question, when set, is asked
    // then, and the run stops only on its yes. The final wait is never cancelled: the receiver is
    // busy with its own work and must not be disturbed.
    void RequestCancel() { FCancelRequested = FCancelEverRequested = true; }
    void SetCancelQuestion(std::function<bool()> ask) { FAskCancel = std::move(ask); }
    // A request not yet taken up; it dies with the run it was made in.
    bool CancelRequested() const { return FCancelRequested; }

    // Whether the receiver can be handed back to its station with its present firmware: boot mode
    // is established on the open port, no flash command ever went out from this sequence, so
    // nothing was written to its flash, and no settings-reset image was begun (the bootloader
    // takes up a settings-reset image it holds on "S").
    bool CanHandBack() const;
    // Sends the restart command when CanHandBack(); true when it went out. The receiver then leaves
    // its bootloader and runs the firmware it had.
    bool HandBack();

    // Listens on the open port for the receiver coming back from its restart (procedures/AfterRestart.h),
    // tells it as an event and keeps it for the result; never sends. A cancel request ends the
    // listening, a port failure or a stop from the host ends it quietly: the fact then says it was
    // cut short. Nothing when the port is closed or no restart went out. The uploads call it after
    // the restart; a front end calls it after HandBack().
    const TAfterRestart& ListenAfterRestart();
    const TAfterRestart& AfterRestart() const { return FAfterRestart; }

    // Closes the port if it is open, saying so in the activity log.
    void ClosePort();
    // Closes the port if it is open, without a word; a failure to close changes nothing (the system
    // releases the device with the program).
    void ReleasePort() noexcept;

    // What the procedures hold, for reading.
    const TReceiverLine& Line() const { return FLine; }
    const TBootModeEntry& BootEntry() const { return FBoot; }
    const TImageUpload& Upload() const { return FUpload; }

    static constexpr uint32_t LoopPauseMs = 20;
    static constexpr long double FinalWaitSeconds = 25.0L;

private:
    template <typename Step, typename Final>
    void RunLoop(Step step, Final isFinal);
    template <typename Once>
    TUpgradeResult Attempts(int retries, Once once);
    TUpgradeResult RunOnce(const TUpgradeJob& job);
    TUpgradeResult RestartOnce(const std::string& portText);
    bool CancelledBeforeNextStep();
    bool MayTryAgain(const TUpgradeResult& result) const;
    void BeginAttempt(int attempt, int attempts);
    void TakeUpCancel();
    void BootModeStepTold();
    TUpgradeResult EndBootMode(TFailure failure);
    void UploadStepTold();
    void NoteUploadFacts();
    void RunUpload(TUpgradeRun run, TUpgradeAction action, const TJobImage& image, bool flash, bool restart);
    void FinalWait();
    void BeginRun(TUpgradeRun run, int32_t imageSize);
    void EndRun(TRunOutcome outcome, int8_t finalState);
    TRunOutcome Outcome(bool done) const;
    TUpgradeResult EndSession(TRunOutcome outcome, TFailure failure);
    TFailure UploadFailure() const;
    int8_t StateOfRunUnderWay() const;
    TFailure PortFailure(uint8_t code, uint32_t systemError) const;

    TRunEvents& FEvents;
    TBootView& FView;
    TReceiverLine FLine;
    TBootModeEntry FBoot;
    TImageUpload FUpload;
    std::function<bool()> FAskCancel;
    bool FCancelRequested = false;
    bool FCancelConfirmed = false;
    TUpgradeRun FRun = TUpgradeRun::BootMode;  // the run under way, or the last one
    TSessionEnd FDone;                         // what the upgrade got done so far
    std::string FLastFlashStatus;              // the last status line the bootloader sent while flashing
    bool FFlashCommandEverSent = false;        // "W" went out at some time in this sequence's life
    TAfterRestart FAfterRestart;               // what was heard after the last restart
    bool FResetImageBegun = false;             // a settings-reset upload got past its "R" since boot-mode entry
    bool FCancelEverRequested = false;         // in the run under way: no further attempt then
};
