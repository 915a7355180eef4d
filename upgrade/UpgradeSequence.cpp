/*
 * Drives two state machines, boot-mode entry and image upload, one step at a time through RunLoop,
 * which lets the host run and looks for a cancel after each step. Run and Restart wrap one
 * attempt, boot-mode entry and what follows it, in Attempts, which repeats it while MayTryAgain
 * allows. FDone gathers what was achieved across both halves, and EndSession tells it and builds
 * the result. UploadImages works on the port and the facts that EnterBootMode left, so it has to
 * come after it. Port failures and stops from the host arrive as exceptions and are turned into
 * results here; others are passed on after the end is told.
 */
#include "upgrade/UpgradeSequence.h"

#include <algorithm>
#include <utility>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "upgrade/RunStopped.h"

TUpgradeSequence::TUpgradeSequence(TRunEvents& events, TBootView& view) : FEvents(events), FView(view) {}

void TUpgradeSequence::ClosePort() {
    if (!FLine.CommPort.IsOpen()) return;
    LogMessage(LogStep, "Closing COM-port " + FLine.PortPath);
    FLine.CommPort.Close();
}

// FFlashCommandEverSent is never cleared, so one flash command rules out handing back for the life
// of this object, while FResetImageBegun is cleared by each boot-mode entry. FDone.Restarted makes
// a second call fail, as the receiver has then left its bootloader.
bool TUpgradeSequence::CanHandBack() const {
    return FLine.CommPort.IsOpen() && FDone.BootEstablished && !FFlashCommandEverSent && !FResetImageBegun &&
           !FDone.Restarted;
}

bool TUpgradeSequence::HandBack() {
    if (!CanHandBack()) return false;
    LogMessage(LogStep, "Restarting the receiver with its present firmware");
    FLine.CommPort.WriteString("S\r\n");
    // Set only once the write has returned: if it throws, no restart is recorded and
    // ListenAfterRestart will not listen.
    FDone.Restarted = FDone.HandedBack = true;
    return true;
}

const TAfterRestart& TUpgradeSequence::ListenAfterRestart() {
    // Returns the fact kept so far and tells no event.
    if (!FLine.CommPort.IsOpen() || !FDone.Restarted) return FAfterRestart;
    // A port failure or a stop from the host ends only the listening: the fact says it was cut short.
    bool ended = false;
    // The leading :: is needed, since this method's own name hides the free function. A cancel
    // request is read directly here and not through TakeUpCancel, so no question is asked.
    try {
        ::ListenAfterRestart(FLine.CommPort, FAfterRestart, [this] { return FCancelRequested; });
    } catch (const ECommError&) {
        ended = true;
    } catch (const TRunStopped&) {
        ended = true;
    }
    if (ended) LogMessage(LogStep, DescribeAfterRestart(FAfterRestart));
    // The request has done its work by ending the listening. FCancelConfirmed is not touched, so
    // the outcome of the upgrade does not turn into cancelled.
    FCancelRequested = false;
    FEvents.AfterRestartHeard(FAfterRestart);
    return FAfterRestart;
}

// An exception leaving a noexcept function would end the program, hence the catch of everything.
void TUpgradeSequence::ReleasePort() noexcept {
    try {
        if (FLine.CommPort.IsOpen()) FLine.CommPort.Close();
    } catch (...) {
        // Ending anyway: the system releases the device with the program.
    }
}

// Steps a state machine until isFinal or a confirmed cancel. The cancel is taken up after the
// step, so one confirmed in the very pass that reached the final state still counts, and Outcome
// then says cancelled.
template <typename Step, typename Final>
void TUpgradeSequence::RunLoop(Step step, Final isFinal) {
    for (;;) {
        if (isFinal()) break;
        if (FCancelConfirmed) break;
        step();
        ProcessMessages();
        HostSleep(LoopPauseMs);
        TakeUpCancel();
    }
}

void TUpgradeSequence::TakeUpCancel() {
    if (!FCancelRequested) return;
    // Cleared before the question is asked, so that a no lets the run go on and a later request
    // asks again. With no question set, the request is confirmed at once.
    FCancelRequested = false;
    if (!FAskCancel || FAskCancel()) FCancelConfirmed = true;
}

// A confirmed cancel wins over the run's own end.
TRunOutcome TUpgradeSequence::Outcome(bool done) const {
    if (FCancelConfirmed) return TRunOutcome::Cancelled;
    return done ? TRunOutcome::Done : TRunOutcome::Failed;
}

void TUpgradeSequence::BeginRun(TUpgradeRun run, int32_t imageSize) {
    // Kept for EndRun, and for the steps that act differently by run.
    FRun = run;
    FEvents.RunBegan({run, imageSize, FLine.CommPort.LineSettings()});
}

// finalState is a BootState or an UploadState as a number, depending on FRun, and 0 for the final
// wait.
void TUpgradeSequence::EndRun(TRunOutcome outcome, int8_t finalState) {
    TRunEnd end;
    end.Run = FRun;
    end.Outcome = outcome;
    end.FinalState = finalState;
    FEvents.RunEnded(end);
}

TUpgradeResult TUpgradeSequence::EndSession(TRunOutcome outcome, TFailure failure) {
    FCancelRequested = false;
    FDone.Outcome = outcome;
    FEvents.SessionEnded(FDone);
    // Callers may pass a failure along with any outcome: it is kept only for Failed, and a
    // cancelled session carries the reason Cancelled and nothing of the old detail.
    if (outcome != TRunOutcome::Failed) failure = TFailure();
    if (outcome == TRunOutcome::Cancelled) failure.Reason = TFailureReason::Cancelled;
    failure.PortPath = FLine.PortPath;
    return {FDone, failure, FAfterRestart};
}

TFailure TUpgradeSequence::PortFailure(uint8_t code, uint32_t systemError) const {
    TFailure failure;
    failure.Reason = TFailureReason::PortFailed;
    failure.PortErrorCode = code;
    failure.SystemError = systemError;
    return failure;
}

// ---- Boot-mode entry ----

TUpgradeResult TUpgradeSequence::EnterBootMode(const std::string& portText) {
    // Everything belonging to one attempt starts afresh here. FFlashCommandEverSent and
    // FCancelEverRequested are left alone because they must outlast an attempt.
    FCancelRequested = false;
    FCancelConfirmed = false;
    FBoot.PortText = portText;
    FBoot.State = BootState::OpenPort;
    FDone = TSessionEnd();
    FAfterRestart = TAfterRestart();
    FResetImageBegun = false;
    BeginRun(TUpgradeRun::BootMode, 0);
    try {
        RunLoop([this] { BootModeStepTold(); },
                [this] { return FBoot.State == BootState::Established || FBoot.State == BootState::Failed; });
    } catch (const ECommError& error) {
        return EndBootMode(PortFailure(error.Code, error.SystemError));
    } catch (const TRunStopped&) {
        // A stop from the host counts as a confirmed cancel without the question, so Outcome gives
        // Cancelled below.
        FCancelConfirmed = true;
        return EndBootMode({});
    } catch (...) {
        // The result is dropped; the call is made for its events, so that listeners hear the end
        // before the exception passes on.
        EndBootMode({});
        throw;
    }
    TFailure failure;
    // Failed with the port closed means that it never opened; Failed with the port open means that
    // no greeting came.
    if (FBoot.State == BootState::Failed && !FLine.CommPort.IsOpen()) {
        failure.Reason = TFailureReason::PortNotOpened;
        failure.PortErrorCode = FBoot.OpenErrorCode;
        failure.SystemError = FBoot.OpenSystemError;
        failure.Text = "Error opening port " + FLine.PortPath;
    } else if (FBoot.State != BootState::Established) {
        // A cancelled entry gets here too, its state being neither Established nor Failed.
        // EndSession then replaces this reason with Cancelled.
        failure.Reason = TFailureReason::NoGreeting;
        failure.LineHeard = FBoot.LineHeard;
        failure.Text = "Timeout while trying to establishing communication to bootloader";
    }
    return EndBootMode(failure);
}

void TUpgradeSequence::BootModeStepTold() {
    // Read before the step, because the step may leave Poll: the poll that brings the greeting is
    // told as well.
    const bool polling = FBoot.State == BootState::Poll;
    BootModeStep(FBoot, FLine, FView);
    if (!polling) return;
    TBootPolling polled;
    polled.SecondsWaited = static_cast<int>(SecondsSince(FBoot.StartTime));
    polled.LimitSeconds = static_cast<int>(BootGiveUpAfterSeconds);
    polled.AdviceShown = FBoot.AdviceShown;
    FEvents.BootPolled(polled);
}

// Also after a port failure ended the run: what it got done goes with its end.
TUpgradeResult TUpgradeSequence::EndBootMode(TFailure failure) {
    const bool established = FBoot.State == BootState::Established;
    // Whether the port was opened at all in this entry, unlike facts.PortOpen, which is whether it
    // is open now.
    FDone.PortOpened = FBoot.OpenErrorCode == 0 && FBoot.State != BootState::OpenPort;
    FDone.BootEstablished = established;
    TBootModeEnd facts;
    facts.PortPath = FLine.PortPath;
    facts.PortOpened = FDone.PortOpened;
    facts.BootEstablished = established;
    facts.PortOpen = FLine.CommPort.IsOpen();
    facts.OpenSystemError = FBoot.OpenSystemError;
    facts.LineHeard = FBoot.LineHeard;
    FEvents.BootModeEnded(facts);
    FCancelRequested = false;
    // A port failure is told as failed even when a cancel was confirmed, which Outcome alone would
    // put first.
    const TRunOutcome outcome =
        failure.Reason == TFailureReason::PortFailed ? TRunOutcome::Failed : Outcome(established);
    EndRun(outcome, static_cast<int8_t>(FBoot.State));
    // A successful entry tells no session end, since the uploads or the restart still follow and
    // end the session themselves.
    if (outcome != TRunOutcome::Done) return EndSession(outcome, failure);
    FDone.Outcome = outcome;
    TUpgradeResult result{FDone, {}};
    result.Failure.PortPath = FLine.PortPath;
    return result;
}

// ---- The uploads ----

template <typename Once>
TUpgradeResult TUpgradeSequence::Attempts(int retries, Once once) {
    // Cleared once for all attempts, not in EnterBootMode, so a cancel asked for in attempt 1 also
    // rules out attempt 2.
    FCancelEverRequested = false;
    // 2 retries make 3 attempts; 0 or a negative number makes 1.
    const int attempts = 1 + std::max(0, retries);
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) BeginAttempt(attempt, attempts);
        // Each attempt tells its own session end, so listeners may hear several in one call.
        TUpgradeResult result = once();
        result.Attempt = attempt;
        if (attempt >= attempts || !MayTryAgain(result)) return result;
    }
}

TUpgradeResult TUpgradeSequence::Run(const TUpgradeJob& job) {
    return Attempts(job.Retries, [this, &job] { return RunOnce(job); });
}

TUpgradeResult TUpgradeSequence::Restart(const std::string& portText, int retries) {
    return Attempts(retries, [this, &portText] { return RestartOnce(portText); });
}

// A request that came after the boot-mode loop's last look still stops the run before its next step.
bool TUpgradeSequence::CancelledBeforeNextStep() {
    try {
        ProcessMessages();
    } catch (const TRunStopped&) {
        FCancelRequested = true;
    }
    TakeUpCancel();
    return FCancelConfirmed;
}

// Only a failure that wrote nothing to the flash, on a line that still works, with no cancel asked
// for at any time in the run.
bool TUpgradeSequence::MayTryAgain(const TUpgradeResult& result) const {
    // The reason alone is not enough. If the firmware was flashed and the settings reset then ends
    // in CountDiffers, that reason may be retried, but FFlashCommandEverSent forbids it.
    return result.End.Outcome == TRunOutcome::Failed && FailureMayBeRetried(result.Failure.Reason) &&
           !FFlashCommandEverSent && !result.End.Restarted && !FCancelEverRequested && !FCancelRequested;
}

// Boot-mode entry goes as the first time, on the port still open when it is: the reset burst and
// the polls; a bootloader still waiting answers the first poll.
void TUpgradeSequence::BeginAttempt(int attempt, int attempts) {
    LogMessage(LogStep, "Trying again, attempt " + std::to_string(attempt) + " of " + std::to_string(attempts) +
                            ": nothing was written to the receiver's flash");
    FEvents.AttemptBegan({attempt, attempts});
}

TUpgradeResult TUpgradeSequence::RestartOnce(const std::string& portText) {
    TUpgradeResult boot = EnterBootMode(portText);
    if (!boot.Succeeded()) return boot;
    if (CancelledBeforeNextStep()) return EndSession(TRunOutcome::Cancelled, {});
    bool sent = false;
    try {
        sent = HandBack();
    } catch (const ECommError& error) {
        return EndSession(TRunOutcome::Failed, PortFailure(error.Code, error.SystemError));
    }
    if (sent) {
        try {
            ListenAfterRestart();
        } catch (...) {
            // The restart command went out, so the session ends as done even though an exception
            // passes on.
            EndSession(TRunOutcome::Done, {});
            throw;
        }
    }
    // When HandBack refused, the result is Failed with the reason None, which is not retried.
    return EndSession(sent ? TRunOutcome::Done : TRunOutcome::Failed, {});
}

TUpgradeResult TUpgradeSequence::RunOnce(const TUpgradeJob& job) {
    TUpgradeResult boot = EnterBootMode(job.PortText);
    if (!boot.Succeeded()) return boot;
    if (CancelledBeforeNextStep()) return EndSession(TRunOutcome::Cancelled, {});
    return UploadImages(job);
}

TUpgradeResult TUpgradeSequence::UploadImages(const TUpgradeJob& job) {
    FCancelRequested = false;
    FCancelConfirmed = false;
    // Clears only what the uploads achieve; PortOpened and BootEstablished stay as boot-mode entry
    // set them.
    FDone.FlashCommandSent = FDone.FirmwareFlashed = FDone.SettingsReset = FDone.Restarted = false;
    FUpload = TImageUpload();
    FAfterRestart = TAfterRestart();
    if (!job.FlashFirmware && !job.ResetSettings) {
        TFailure nothing;
        nothing.Reason = TFailureReason::ImageRefused;
        nothing.Text = "Nothing to upload";
        return EndSession(TRunOutcome::Failed, nothing);
    }
    try {
        // Only the last upload asks for the restart. With both actions chosen, the firmware run
        // passes false and the settings reset passes true, so the receiver stays in its bootloader
        // between them.
        if (job.FlashFirmware)
            RunUpload(TUpgradeRun::Firmware, TUpgradeAction::UploadingFirmware, job.Firmware, true, !job.ResetSettings);
        // The settings are reset only after a firmware run that succeeded, never after a failed one.
        if (job.ResetSettings && !FCancelConfirmed && (!job.FlashFirmware || FUpload.State == UploadState::Done)) {
            RunUpload(TUpgradeRun::SettingsReset, TUpgradeAction::ClearingSettings, job.SettingsReset, false, true);
            // FUpload now describes the settings reset, not the firmware. Once it is done the wait
            // follows even if a cancel was confirmed in its last pass.
            if (FUpload.State == UploadState::Done) FinalWait();
        }
    } catch (const ECommError& error) {
        // The exception skipped the EndRun in RunUpload or FinalWait, so the run is closed here.
        EndRun(TRunOutcome::Failed, StateOfRunUnderWay());
        return EndSession(TRunOutcome::Failed, PortFailure(error.Code, error.SystemError));
    } catch (const TRunStopped&) {
        FCancelConfirmed = true;
        EndRun(TRunOutcome::Cancelled, StateOfRunUnderWay());
        return EndSession(TRunOutcome::Cancelled, {});
    } catch (...) {
        // Told as failed on the way out, whatever ended it.
        EndRun(TRunOutcome::Failed, StateOfRunUnderWay());
        EndSession(TRunOutcome::Failed, {});
        throw;
    }
    // FUpload holds the last upload that ran, so this speaks for the whole job.
    const bool done = FUpload.State == UploadState::Done;
    // Whatever the receiver says after its restart, the upgrade's outcome stands.
    try {
        ListenAfterRestart();
    } catch (...) {
        EndSession(Outcome(done), {});
        throw;
    }
    return EndSession(Outcome(done), done ? TFailure{} : UploadFailure());
}

// The state an upload run ends in; the final wait has none of its own.
int8_t TUpgradeSequence::StateOfRunUnderWay() const {
    return FRun == TUpgradeRun::FinalWait ? 0 : static_cast<int8_t>(FUpload.State);
}

TFailure TUpgradeSequence::UploadFailure() const {
    TFailure failure;
    failure.Text = FUpload.FailureText;
    switch (FUpload.Failure) {
        case TUploadFailure::NoImage: failure.Reason = TFailureReason::ImageRefused; break;
        case TUploadFailure::LineNotQuiet: failure.Reason = TFailureReason::LineNotQuiet; break;
        case TUploadFailure::NoAnswer: failure.Reason = TFailureReason::NoAnswer; break;
        case TUploadFailure::CountDiffers:
            failure.Reason = TFailureReason::CountDiffers;
            failure.LinesSent = FUpload.LinesSent;
            failure.LinesReported = FUpload.LinesReported;
            break;
        case TUploadFailure::FlashTimedOut:
            failure.Reason = TFailureReason::FlashFailed;
            // Empty when the bootloader sent no status line before the time ran out.
            failure.LastStatus = FLastFlashStatus;
            break;
        default: failure.Reason = TFailureReason::NoAnswer; break;
    }
    return failure;
}

void TUpgradeSequence::RunUpload(TUpgradeRun run, TUpgradeAction action, const TJobImage& image, bool flash,
                                 bool restart) {
    // A fresh state for each upload, so that nothing of the firmware run reaches the settings
    // reset. The image bytes are pointed to, not copied, and must stay valid while the upload
    // runs.
    FUpload = TImageUpload();
    FUpload.ImageData = image.Data.Data;
    FUpload.ImageSize = image.Data.Size;
    FUpload.FlashAfterUpload = flash;
    FUpload.RestartAfterUpload = restart;
    FLastFlashStatus.clear();
    FEvents.ActionBegan(action);
    BeginRun(run, image.Data.Size);
    RunLoop([this] { UploadStepTold(); },
            [this] { return FUpload.State == UploadState::Failed || FUpload.State == UploadState::Done; });
    EndRun(Outcome(FUpload.State == UploadState::Done), static_cast<int8_t>(FUpload.State));
}

// What the receiver was told: "W" on entering the flashing state of the run that flashes, "S" on
// reaching the end with the restart asked for.
void TUpgradeSequence::NoteUploadFacts() {
    // The range tests below rely on the order of UploadState: a state added between their bounds
    // counts as past the command.
    const UploadState state = FUpload.State;
    if (FRun == TUpgradeRun::SettingsReset && state >= UploadState::Sending && state <= UploadState::Done)
        FResetImageBegun = true;
    if (FUpload.FlashAfterUpload && state >= UploadState::Flashing && state <= UploadState::Done)
        FDone.FlashCommandSent = FFlashCommandEverSent = true;
    if (state != UploadState::Done) return;
    if (FUpload.FlashAfterUpload)
        FDone.FirmwareFlashed = true;
    else
        FDone.SettingsReset = true;
    // In a job with both actions this stays false after the firmware run, and becomes true at the
    // end of the settings reset.
    if (FUpload.RestartAfterUpload) FDone.Restarted = true;
}

void TUpgradeSequence::UploadStepTold() {
    // Taken from the state before the step, so that listeners learn what is awaited, and for how
    // long, before the step that waits for it.
    const TUploadAwait awaited = UploadAwaits(FUpload.State);
    if (awaited != TUploadAwait::Nothing) {
        TReplyAwaited wait;
        wait.Awaited = awaited;
        wait.LimitSeconds = static_cast<int>(UploadAwaitLimitSeconds(awaited));
        if (awaited == TUploadAwait::FlashStatus) wait.LastStatus = FLastFlashStatus;
        FEvents.ReplyAwaited(wait);
    }
    UploadStep(FUpload, FLine);
    // A wait that did not time out took a status line.
    if (awaited == TUploadAwait::FlashStatus && FUpload.State != UploadState::Failed)
        FLastFlashStatus = FLine.ReplyText;
    NoteUploadFacts();
    TRunProgress progress;
    progress.Percent = FUpload.ProgressPercent;
    // The distance between the pointers is the number of bytes sent: a cursor 512 past the start
    // gives 512. Without an image the default stays.
    if (FUpload.ImageCursor != nullptr && FUpload.ImageData != nullptr)
        progress.BytesSent = static_cast<int32_t>(FUpload.ImageCursor - FUpload.ImageData);
    progress.TotalBytes = FUpload.ImageTotal;
    FEvents.ProgressMade(progress);
    if (FRun == TUpgradeRun::Firmware && FUpload.State == UploadState::FlashOrNot)
        FEvents.ActionBegan(TUpgradeAction::Flashing);
    if (FRun == TUpgradeRun::SettingsReset && FUpload.State == UploadState::Restart)
        FEvents.ActionBegan(TUpgradeAction::Restarting);
}

// Gives the receiver 25 seconds to erase, restart and reconfigure, rising 4 % a second. Cancel is
// not looked at here: the receiver is busy with its own work and must not be disturbed.
void TUpgradeSequence::FinalWait() {
    BeginRun(TUpgradeRun::FinalWait, 0);
    const int32_t start = HostClockMs();
    for (;;) {
        if (!(SecondsSince(start) < FinalWaitSeconds)) break;
        // Adding 0.5 makes the cast round to the nearest percent: 12.4 seconds give 49.6 + 0.5 =
        // 50.1, shown as 50.
        const long double progress = SecondsSince(start) * 0.04L * 100.0f + 0.5f;
        TRunProgress shown;
        shown.Percent = static_cast<int>(progress);
        FEvents.ProgressMade(shown);
        // A TRunStopped thrown here still ends the wait, by way of UploadImages. A plain cancel
        // request stays set, and the listening after the restart is then what it cuts short.
        ProcessMessages();
        HostSleep(LoopPauseMs);
    }
    EndRun(TRunOutcome::Done, 0);
}
