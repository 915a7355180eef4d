#include "wizard/WizardPages.h"

#include <string>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "procedures/BootMode.h"
#include "procedures/UpgradeState.h"
#include "procedures/Upload.h"

namespace {
enum { Back = 1, Next = 2, Cancel = 3 };
enum { ShowLog = 1, FlashFirmware = 2, ResetSettings = 3 };
constexpr int PageCount = 5;
}  // namespace

void ClosePort() {
    if (!CommPort.IsOpen()) return;
    LogMessage(LogStep, "Closing COM-port " + PortPath);
    CommPort.Close();
}

TWizardPages::TWizardPages(TWizardView& view) : FView(view) {}

TResourceBlock TWizardPages::Item(const char* type) const {
    return ImageSource ? ImageSource(type) : TResourceBlock{nullptr, 0};
}

void TWizardPages::FormCreate() {
    for (int panel = 1; panel <= PageCount; ++panel) {
        FView.SetPanelVisible(panel, panel == 1);
        FView.MovePanel(panel, PanelLeft, PanelTop);
    }
    CurrentPage = 1;
    CancelRequested = 0;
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
            ClosePort();
            break;
        case 2:
            FView.SetButtonEnabled(Back, true);
            FView.SetButtonEnabled(Next, !FView.PortText().empty());
            FView.SetButtonEnabled(Cancel, true);
            ClosePort();
            break;
        case 3: RunBootModeLoop(); break;
        case 4:
            FView.SetButtonEnabled(Back, true);
            FView.SetButtonEnabled(Next, FView.CheckBoxChecked(FlashFirmware) || FView.CheckBoxChecked(ResetSettings));
            FView.SetButtonEnabled(Cancel, true);
            break;
        case 5: RunUploadSequence(); break;
        default: FView.CloseMainWindow(); break;
    }
}

void TWizardPages::RunProcedureLoop(void (*step)(TWizardPages&), const int8_t& state, int8_t finalA, int8_t finalB) {
    for (;;) {
        if (state == finalA || state == finalB) break;
        if (FCancelConfirmed) break;
        step(*this);
        ProcessMessages();
        HostSleep(LoopPauseMs);
        if (CancelRequested) {
            CancelRequested = 0;
            if (FView.AskYesNo("Are you sure you want to cancel?", "Cancel")) FCancelConfirmed = true;
        }
    }
}

// A port failure thrown by a step ends the page's work; the window is left so that the user can go
// back and retry, and the failure goes on to the application's handler. A Cancel pressed during the
// failed run ends with it: the next run must not ask about it.
void TWizardPages::LeaveUsableAfterFailure() {
    Busy = 0;
    CancelRequested = 0;
    FView.SetButtonEnabled(Back, true);
}

void TWizardPages::RunBootModeLoop() {
    FCancelConfirmed = false;
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    Busy = 1;
    BootState = BootOpenPort;
    try {
        RunProcedureLoop([](TWizardPages& pages) { BootModeStep(pages.FView); }, BootState, BootEstablished,
                         BootFailed);
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    Busy = 0;
    FView.SetButtonEnabled(Back, true);
    FView.SetButtonEnabled(Next, BootState == BootEstablished);
}

void TWizardPages::ShowPercent(int percent) {
    FView.SetProgress(percent);
    FView.SetPercentLabel(std::to_string(percent) + "%");
}

void TWizardPages::ShowUploadProgress() {
    ShowPercent(ProgressPercent);
    if (!FResetRun && UploadState == UploadFlashOrNot) FView.AppendActionText("Flashing firmware...\n");
    if (FResetRun && UploadState == UploadRestart) FView.AppendActionText("Erasing, Restarting and Reconfiguring...\n");
}

void TWizardPages::RunUpload(const char* imageType, int32_t flash, int32_t restart, const char* title) {
    const TResourceBlock image = Item(imageType);
    ImageSize = image.Size;
    ImageData = image.Data;
    FlashAfterUpload = flash;
    RestartAfterUpload = restart;
    FView.AppendActionText(title);
    UploadState = UploadStart;
    RunProcedureLoop(
        [](TWizardPages& pages) {
            UploadStep();
            pages.ShowUploadProgress();
        },
        UploadState, UploadFailed, UploadDone);
}

void TWizardPages::RunUploadSequence() {
    FCancelConfirmed = false;
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    Busy = 1;
    FView.ClearActionBox();
    try {
        if (FView.CheckBoxChecked(FlashFirmware)) {
            FResetRun = false;
            RunUpload(FirmwareImageType, 1, FView.CheckBoxChecked(ResetSettings) ? 0 : 1, "Uploading firmware...\n");
        }
        // The settings are reset only after a firmware run that succeeded, never after a failed one.
        if (FView.CheckBoxChecked(ResetSettings) && !FCancelConfirmed &&
            (!FView.CheckBoxChecked(FlashFirmware) || UploadState == UploadDone)) {
            FResetRun = true;
            RunUpload(SettingsResetImageType, 0, 1, "Clearing NVRAM\n");
            if (UploadState == UploadDone) FinalWait();
        }
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    if (FCancelConfirmed) {
        FView.AppendActionText("Cancelled\n");
        FView.SetButtonEnabled(Back, true);
        FView.SetButtonEnabled(Next, false);
        FView.SetButtonEnabled(Cancel, true);
    }
    if (UploadState == UploadDone) {
        FView.AppendActionText("Success!\n");
        FView.AppendActionText("\n");
        FView.AppendActionText("Completed! Press Finish to terminate.\n");
        FView.SetButtonEnabled(Back, false);
        FView.SetButtonCaption(Next, "Finish");
        FView.SetButtonEnabled(Next, true);
        FView.SetButtonEnabled(Cancel, false);
    }
    Busy = 0;
}

// Gives the receiver 25 seconds to erase, restart and reconfigure, rising 4 % a second on the bar.
// Cancel is not looked at here: the receiver is busy with its own work and must not be disturbed.
void TWizardPages::FinalWait() {
    const int32_t start = HostClockMs();
    for (;;) {
        if (!(SecondsSince(start) < FinalWaitSeconds)) break;
        const long double progress = SecondsSince(start) * 0.04L * 100.0f + 0.5f;
        ShowPercent(static_cast<int>(progress));
        ProcessMessages();
        HostSleep(LoopPauseMs);
    }
}

void TWizardPages::Button1Click() {
    CurrentPage -= 1;
    UpdatePage();
}

void TWizardPages::Button2Click() {
    CurrentPage += 1;
    UpdatePage();
}

void TWizardPages::Button3Click() {
    if (Busy) {
        CancelRequested = 1;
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
