#include "cli/UpgradeRun.h"

#include <string>

#include "Comport/comm.h"
#include "cli/ExitStatus.h"
#include "cli/PortErrorText.h"
#include "cli/RunOutcome.h"
#include "cli/TerminalEvents.h"
#include "upgrade/RunStopped.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/PageTexts.h"

namespace {

// Reports a port error; returns what the result line gives as the reason.
std::string ReportPortError(TRunOutput& output, const std::string& what, uint32_t systemError) {
    const std::string reason = what + ": " + PortErrorText(systemError);
    output.Error("kavrin-upgrade-cli: " + reason);
    const std::string hint = PortErrorHint(systemError);
    if (!hint.empty()) output.Error(hint);
    return reason;
}

}  // namespace

TPortUpgrade::TPortUpgrade(TRunOutputs& output, TCancelSource& cancel, bool leaveInBootloader)
    : FOutput(output),
      FCancel(cancel),
      FEvents(output),
      FSequence(FEvents, FEvents),
      FLeaveInBootloader(leaveInBootloader) {}

// Takes up the requests to end the run each time the loops let messages run, and keeps the live
// line of a wait for the bootloader up to date.
void TPortUpgrade::TakeUpMessages() {
    if (FCancel.EndAtOnceSignalled()) throw TRunStopped();
    // A request is passed on once; the sequence takes it up after the step under way, or before
    // the uploads when it came between boot-mode entry and them.
    if (FCancel.CancelSignalled() && !FCancelTaken) {
        FCancelTaken = true;
        // The final wait after a settings reset is not cancelled: the receiver is busy restarting.
        // A wait for the bootloader's reply, which may last up to 50 minutes, ends now.
        if (FEvents.Restarting())
            FOutput.Notice("The receiver is restarting; waiting for it to finish (interrupt again to stop at once)");
        else if (FEvents.AwaitingReply())
            FOutput.Notice("Cancelling: the wait for the bootloader ends now");
        else if (FEvents.RunUnderWay())
            FOutput.Notice("Cancelling after the current step (interrupt again to stop at once)");
        FSequence.RequestCancel();
    }
    if (FCancelTaken && FEvents.AwaitingReply()) throw TRunStopped();
    FEvents.WaitGoesOn();
}

int ExitStatusOf(const TUpgradeResult& result) {
    switch (result.End.Outcome) {
        case TRunOutcome::Done: return ExitSuccess;
        case TRunOutcome::Cancelled: return ExitCancelled;
        default: break;
    }
    switch (result.Failure.Reason) {
        case TFailureReason::PortNotOpened:
        case TFailureReason::PortFailed: return ExitPortError;
        default: return ExitFailed;
    }
}

int RunUpgrade(const TUpgradeJob& job, TRunOutputs& output, TCancelSource& cancel, bool leaveInBootloader) {
    TPortUpgrade upgrade(output, cancel, leaveInBootloader);
    return upgrade.Run(job);
}

// Requests to stop are taken up while the sequence works: the run and the listening after a
// hand-back, never the hand-back's own write.
TPortUpgrade::TMessagesTakenUp::TMessagesTakenUp(TPortUpgrade& upgrade) : FCancel(upgrade.FCancel) {
    FCancel.SetMessageAction([&upgrade] { upgrade.TakeUpMessages(); });
}
TPortUpgrade::TMessagesTakenUp::~TMessagesTakenUp() { FCancel.SetMessageAction(nullptr); }

int TPortUpgrade::Run(const TUpgradeJob& job) {
    FCancelTaken = false;
    TUpgradeResult result;
    {
        const TMessagesTakenUp takenUp(*this);
        result = FSequence.Run(job);
    }
    return Finish(result, RestartedBy::Upgrade);
}

int TPortUpgrade::Restart(const std::string& portText, int retries) {
    FCancelTaken = false;
    TUpgradeResult result;
    {
        const TMessagesTakenUp takenUp(*this);
        result = FSequence.Restart(portText, retries);
    }
    return Finish(result, RestartedBy::RestartCommand);
}

// One short write, also after a second request to stop: the run is over, and a receiver left in
// its bootloader gives its station nothing until someone goes there. Nothing more is read or
// waited for. A port that fails now changes nothing else: the run has its result.
bool TPortUpgrade::HandBack() {
    try {
        return FSequence.HandBack();
    } catch (const ECommError& error) {
        FOutput.Error("kavrin-upgrade-cli: the receiver could not be restarted: " + PortErrorText(error.SystemError));
        return false;
    }
}

// restartedBecause: what the run's own "S" is told as.
int TPortUpgrade::Finish(TUpgradeResult result, const char* restartedBecause) {
    TRunOutputs& output = FOutput;
    TCancelSource& cancel = FCancel;
    TTerminalEvents& events = FEvents;
    if (result.End.Restarted) {
        // The run's own "S".
    } else if (!FLeaveInBootloader && result.Failure.Reason != TFailureReason::PortFailed && HandBack()) {
        result.End.Restarted = result.End.HandedBack = true;
        restartedBecause = result.End.Outcome == TRunOutcome::Cancelled ? RestartedBy::Cancel : RestartedBy::Failure;
        // Heard as after an upgrade's restart; a request to stop at once ends the listening, and
        // after one nothing more is read.
        if (!FCancel.EndAtOnceSignalled()) {
            const TMessagesTakenUp takenUp(*this);
            result.AfterRestart = FSequence.ListenAfterRestart();
        }
    }
    FSequence.ReleasePort();

    // A request that came as boot-mode entry gave up still ends the run as the user's.
    const TFailure& failure = result.Failure;
    if (!result.End.BootEstablished && failure.Reason != TFailureReason::PortFailed && cancel.CancelSignalled())
        result.End.Outcome = TRunOutcome::Cancelled;

    const int status = ExitStatusOf(result);
    std::string reason = failure.Text;
    if (status == ExitSuccess) {
        events.Action(SuccessText);
    } else if (status == ExitCancelled) {
        events.Action(CancelledText);
    } else if (failure.Reason == TFailureReason::PortNotOpened) {
        reason = ReportPortError(output, "cannot open " + failure.PortPath, failure.SystemError);
    } else if (failure.Reason == TFailureReason::PortFailed) {
        reason = ReportPortError(
            output, "port " + failure.PortPath + " failed while " + PortOperationText(failure.PortErrorCode),
            failure.SystemError);
    } else if (failure.Reason == TFailureReason::NoGreeting) {
        // Boot-mode entry gives up in its own words; the command line adds what the line carried.
        output.Notice("While polling, the line carried " + DescribeLineHeard(failure.LineHeard) + ".");
    }
    const TFailureReason why = status == ExitCancelled ? TFailureReason::Cancelled : failure.Reason;
    TSessionResult told{status, ResultLine(status, result.End, reason),
                        status == ExitSuccess ? "" : FailureReasonName(why)};
    told.AfterRestart = result.AfterRestart;
    told.Restarted = result.End.Restarted;
    if (told.Restarted) told.RestartedBecause = restartedBecause;
    told.Attempt = result.Attempt;
    output.Result(told);
    return status;
}
