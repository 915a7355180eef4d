#include "cli/UpgradeRun.h"

#include "cli/ExitStatus.h"
#include "cli/PortErrorText.h"
#include "cli/RunOutcome.h"
#include "wizard/PageTexts.h"
#include "wizard/WizardPages.h"

namespace {

constexpr int BootModePage = 3;
constexpr int ActionsPage = 4;
constexpr int UploadPage = 5;

// Reports a port error; returns what the result line gives as the reason.
std::string ReportPortError(TRunOutput& output, const std::string& what, uint32_t systemError) {
    const std::string reason = what + ": " + PortErrorText(systemError);
    output.Error("kavrin-upgrade-cli: " + reason);
    const std::string hint = PortErrorHint(systemError);
    if (!hint.empty()) output.Error(hint);
    return reason;
}

void CloseSilently(TCommPort& port) {
    try {
        port.Close();
    } catch (const ECommError&) {
        // Ending anyway: the system releases the device with the process.
    }
}

int RunPages(TWizardPages& pages, TTerminalView& view, TRunOutput& output, TCancelSource& cancel, std::string& reason) {
    pages.CurrentPage = BootModePage;
    pages.UpdatePage();
    const TRunEnd& boot = view.BootModeEnd();
    // A signal that came after the loop's last look still stops the run before the upload.
    if (boot.Outcome == TRunOutcome::Cancelled || cancel.CancelSignalled()) {
        view.AppendActionText(CancelledText);
        return ExitCancelled;
    }
    if (boot.Outcome != TRunOutcome::Done) {
        if (!boot.PortOpen) {
            reason = ReportPortError(output, "cannot open " + boot.PortPath, boot.OpenSystemError);
            return ExitPortError;
        }
        // The wizard gives up in its own words; the command line adds what the line carried.
        output.Notice("While polling, the line carried " + DescribeLineHeard(boot.LineHeard) + ".");
        return ExitFailed;
    }
    pages.CurrentPage = ActionsPage;
    pages.UpdatePage();
    pages.CurrentPage = UploadPage;
    pages.UpdatePage();
    switch (view.SessionOutcome()) {
        case TRunOutcome::Cancelled: return ExitCancelled;
        case TRunOutcome::Done: return ExitSuccess;
        default: return ExitFailed;
    }
}

// Takes up the requests to end the run each time the loops let messages run, and keeps the live
// line of a wait for the bootloader up to date.
void TakeUpMessages(TWizardPages& pages, TTerminalView& view, TRunOutput& output, TCancelSource& cancel,
                    bool& cancelPressed) {
    if (cancel.EndAtOnceSignalled()) throw TRunStopped();
    // Cancel means "stop the loop" only while one runs; once is enough.
    if (cancel.CancelSignalled() && view.RunUnderWay() && !cancelPressed) {
        cancelPressed = true;
        // The final wait after a settings reset is not cancelled: the receiver is busy restarting.
        // A wait for the bootloader's reply, which may last up to 50 minutes, ends now.
        if (view.Restarting())
            output.Notice("The receiver is restarting; waiting for it to finish (interrupt again to stop at once)");
        else if (view.AwaitingReply())
            output.Notice("Cancelling: the wait for the bootloader ends now");
        else
            output.Notice("Cancelling after the current step (interrupt again to stop at once)");
        pages.Button3Click();
    }
    if (cancelPressed && view.AwaitingReply()) throw TRunStopped();
    view.WaitGoesOn();
}

}  // namespace

int RunUpgrade(TWizardPages& pages, TTerminalView& view, TRunOutputs& output, TCancelSource& cancel) {
    bool cancelPressed = false;
    cancel.SetMessageAction([&] { TakeUpMessages(pages, view, output, cancel, cancelPressed); });
    int status = ExitFailed;
    std::string reason;
    try {
        status = RunPages(pages, view, output, cancel, reason);
    } catch (const TRunStopped&) {
        // The page logic has told the run's end, and what it got done, on its way out.
        cancel.SetMessageAction(nullptr);
        view.AppendActionText(CancelledText);
        status = ExitCancelled;
    } catch (const ECommError& error) {
        // The page logic has told the run's end, and what it got done, on its way out.
        reason = ReportPortError(
            output, "port " + view.BootModeEnd().PortPath + " failed while " + PortOperationText(error.Code),
            error.SystemError);
        status = ExitPortError;
    }
    cancel.SetMessageAction(nullptr);
    CloseSilently(pages.Session().CommPort);
    if (reason.empty()) reason = output.LastLog();
    output.Result({status, ResultLine(status, view.Facts(), reason)});
    return status;
}
