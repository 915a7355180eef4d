#include "cli/UpgradeRun.h"

#include <utility>

#include "cli/ExitStatus.h"
#include "cli/PortErrorText.h"
#include "procedures/UpgradeState.h"
#include "wizard/WizardPages.h"

namespace {

constexpr int BootModePage = 3;
constexpr int ActionsPage = 4;
constexpr int UploadPage = 5;

void ReportPortError(TStatusDisplay& display, const std::string& what, uint32_t systemError) {
    display.Error("kavrin-upgrade-cli: " + what + ": " + PortErrorText(systemError));
    const std::string hint = PortErrorHint(systemError);
    if (!hint.empty()) display.Error(hint);
}

void CloseSilently() {
    try {
        CommPort.Close();
    } catch (const ECommError&) {
        // Ending anyway: the system releases the device with the process.
    }
}

int RunPages(TWizardPages& pages, TWizardView& view, TStatusDisplay& display, TCancelSource& cancel) {
    pages.CurrentPage = BootModePage;
    pages.UpdatePage();
    // A signal that came after the loop's last look still stops the run before the upload.
    if (pages.CancelConfirmed() || cancel.CancelSignalled()) {
        view.AppendActionText("Cancelled\n");
        return ExitCancelled;
    }
    if (BootState != BootEstablished) {
        if (BootState == BootFailed && !CommPort.IsOpen()) {
            ReportPortError(display, "cannot open " + PortPath, OpenSystemError);
            return ExitPortError;
        }
        return ExitFailed;
    }
    pages.CurrentPage = ActionsPage;
    pages.UpdatePage();
    pages.CurrentPage = UploadPage;
    pages.UpdatePage();
    if (pages.CancelConfirmed()) return ExitCancelled;
    return UploadState == UploadDone ? ExitSuccess : ExitFailed;
}

}  // namespace

int RunUpgrade(TWizardView& view, TStatusDisplay& display, TCancelSource& cancel, TImageSource images) {
    TWizardPages pages(view);
    pages.ImageSource = std::move(images);
    bool cancelPressed = false;
    cancel.SetCancelAction([&] {
        // Cancel means "stop the loop" only while one runs; once is enough.
        if (!Busy || cancelPressed) return;
        cancelPressed = true;
        // The final wait after a settings reset is not cancelled: the receiver is busy restarting.
        display.Line(UploadState == UploadDone ? "The receiver is restarting; waiting for it to finish"
                                                 " (interrupt again to stop at once)"
                                               : "Cancelling after the current step"
                                                 " (interrupt again to stop at once)");
        pages.Button3Click();
    });
    int status = ExitFailed;
    try {
        status = RunPages(pages, view, display, cancel);
    } catch (const ECommError& error) {
        ReportPortError(display, "port " + PortPath + " failed while " + PortOperationText(error.Code),
                        error.SystemError);
        status = ExitPortError;
    }
    cancel.SetCancelAction(nullptr);
    CloseSilently();
    display.ClearLive();
    return status;
}
