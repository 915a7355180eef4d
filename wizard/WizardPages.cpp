#include "wizard/WizardPages.h"

#include <string>

#include "Comport/comm.h"
#include "host/HostServices.h"
#include "wizard/PageTexts.h"

namespace {
enum { Back = 1, Next = 2, Cancel = 3 };
enum { ShowLog = 1, FlashFirmware = 2, ResetSettings = 3 };
constexpr int PageCount = 5;
}  // namespace

TWizardPages::TWizardPages(TWizardView& view) : FView(view), FSequence(*this, view) {
    FSequence.SetCancelQuestion([this] { return FView.AskYesNo("Are you sure you want to cancel?", "Cancel"); });
}

void TWizardPages::ReleasePort() noexcept {
    try {
        FSequence.ClosePort();
    } catch (...) {
        // The program ends anyway.
    }
}

TResourceBlock TWizardPages::Item(const char* type) const {
    return ImageSource ? ImageSource(type) : TResourceBlock{nullptr, 0};
}

void TWizardPages::FormCreate() {
    for (int panel = 1; panel <= PageCount; ++panel) {
        FView.SetPanelVisible(panel, panel == 1);
        FView.MovePanel(panel, PanelLeft, PanelTop);
    }
    CurrentPage = 1;
    FView.ShowReleaseNotes(Item(ReleaseNotesType));
    UpdatePage();
}

void TWizardPages::UpdatePage() {
    if (CurrentPage < 1) CurrentPage = 1;
    if (CurrentPage > 6) CurrentPage = 6;
    for (int panel = 1; panel <= PageCount; ++panel) FView.SetPanelVisible(panel, CurrentPage == panel);

    switch (CurrentPage) {
        case 1:
            FView.SetButtonEnabled(Back, false);
            FView.SetButtonEnabled(Next, true);
            FView.SetButtonEnabled(Cancel, true);
            FSequence.ClosePort();
            break;
        case 2:
            FView.SetButtonEnabled(Back, true);
            FView.SetButtonEnabled(Next, !FView.PortText().empty());
            FView.SetButtonEnabled(Cancel, true);
            FSequence.ClosePort();
            break;
        case 3: RunBootModePage(); break;
        case 4:
            FView.SetButtonEnabled(Back, true);
            FView.SetButtonEnabled(Next, FView.CheckBoxChecked(FlashFirmware) || FView.CheckBoxChecked(ResetSettings));
            FView.SetButtonEnabled(Cancel, true);
            break;
        case 5: RunUploadPage(); break;
        default: FView.CloseMainWindow(); break;
    }
}

// A port failure that ended the page's work: the window is left so that the user can go back and
// retry, and the failure goes on to the application's handler.
void TWizardPages::LeaveUsableAfterFailure() {
    FBusy = false;
    FView.SetButtonEnabled(Back, true);
}

void TWizardPages::PassOnPortFailure(const TFailure& failure) {
    ECommError error(failure.PortErrorCode);
    error.SystemError = failure.SystemError;
    throw error;
}

void TWizardPages::RunBootModePage() {
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FBusy = true;
    TUpgradeResult result;
    try {
        result = FSequence.EnterBootMode(FView.PortText());
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    FCancelConfirmed = result.End.Outcome == TRunOutcome::Cancelled;
    if (result.Failure.Reason == TFailureReason::PortFailed) {
        LeaveUsableAfterFailure();
        PassOnPortFailure(result.Failure);
    }
    FBusy = false;
    FView.SetButtonEnabled(Back, true);
    FView.SetButtonEnabled(Next, FSequence.BootEntry().State == BootState::Established);
}

void TWizardPages::RunUploadPage() {
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FBusy = true;
    FView.ClearActionBox();
    TUpgradeJob job;
    job.PortText = FView.PortText();
    job.FlashFirmware = FView.CheckBoxChecked(FlashFirmware);
    job.ResetSettings = FView.CheckBoxChecked(ResetSettings);
    job.Firmware = {Item(FirmwareImageType), "built-in"};
    job.SettingsReset = {Item(SettingsResetImageType), "built-in"};
    TUpgradeResult result;
    try {
        result = FSequence.UploadImages(job);
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    FCancelConfirmed = result.End.Outcome == TRunOutcome::Cancelled;
    if (result.Failure.Reason == TFailureReason::PortFailed) {
        LeaveUsableAfterFailure();
        PassOnPortFailure(result.Failure);
    }
    if (FCancelConfirmed) {
        FView.AppendActionText(CancelledText);
        FView.SetButtonEnabled(Back, true);
        FView.SetButtonEnabled(Next, false);
        FView.SetButtonEnabled(Cancel, true);
    }
    // The last upload done, also when a cancel came in the pass that finished it: what was sent
    // was taken, and the page says so after the cancel.
    if (FSequence.Upload().State == UploadState::Done) {
        FView.AppendActionText(SuccessText);
        FView.AppendActionText("\n");
        FView.AppendActionText(FinishPromptText);
        FView.SetButtonEnabled(Back, false);
        FView.SetButtonCaption(Next, "Finish");
        FView.SetButtonEnabled(Next, true);
        FView.SetButtonEnabled(Cancel, false);
    }
    FBusy = false;
}

void TWizardPages::ShowPercent(int percent) {
    FView.SetProgress(percent);
    FView.SetPercentLabel(std::to_string(percent) + "%");
}

void TWizardPages::RunBegan(const TRunBegin& begin) { FView.RunBegan(begin); }

void TWizardPages::ActionBegan(TUpgradeAction action) {
    FView.AppendActionText(ActionText(action));
    FView.ActionBegan(action);
}

void TWizardPages::ProgressMade(const TRunProgress& progress) {
    ShowPercent(progress.Percent);
    FView.ProgressMade(progress);
}

void TWizardPages::BootPolled(const TBootPolling& polling) { FView.BootPolled(polling); }
void TWizardPages::ReplyAwaited(const TReplyAwaited& awaited) { FView.ReplyAwaited(awaited); }
void TWizardPages::BootModeEnded(const TBootModeEnd& end) { FView.BootModeEnded(end); }
void TWizardPages::RunEnded(const TRunEnd& end) { FView.RunEnded(end); }
void TWizardPages::SessionEnded(const TSessionEnd& end) { FView.SessionEnded(end); }
void TWizardPages::AfterRestartHeard(const TAfterRestart& heard) { FView.AfterRestartHeard(heard); }

void TWizardPages::Button1Click() {
    CurrentPage -= 1;
    UpdatePage();
}

void TWizardPages::Button2Click() {
    CurrentPage += 1;
    UpdatePage();
}

void TWizardPages::Button3Click() {
    if (FBusy) {
        FSequence.RequestCancel();
        return;
    }
    if (FView.AskYesNo("Do you want to quit the program?", "Quit")) FView.CloseMainWindow();
}

void TWizardPages::ComboBox1Change() { UpdatePage(); }
void TWizardPages::CheckBox2Click() { UpdatePage(); }
void TWizardPages::CheckBox3Click() { UpdatePage(); }

void TWizardPages::CheckBox1Click() {
    if (FView.CheckBoxChecked(ShowLog)) {
        FView.SetWindowHeight(HeightWithLog);
        FView.SetLogVisible(true);
    } else {
        FView.SetWindowHeight(HeightWithoutLog);
        FView.SetLogVisible(false);
    }
}
