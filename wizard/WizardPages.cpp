#include "wizard/WizardPages.h"

#include <string>

#include "host/HostServices.h"
#include "host/Reporting.h"
#include "procedures/BootMode.h"
#include "procedures/Upload.h"
#include "wizard/PageTexts.h"

namespace {
enum { Back = 1, Next = 2, Cancel = 3 };
enum { ShowLog = 1, FlashFirmware = 2, ResetSettings = 3 };
constexpr int PageCount = 5;
}  // namespace

void ClosePort(TUpgradeSession& session) {
    if (!session.CommPort.IsOpen()) return;
    LogMessage(LogStep, "Closing COM-port " + session.PortPath);
    session.CommPort.Close();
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
            ClosePort(FSession);
            break;
        case 2:
            FView.SetButtonEnabled(Back, true);
            FView.SetButtonEnabled(Next, !FView.PortText().empty());
            FView.SetButtonEnabled(Cancel, true);
            ClosePort(FSession);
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
    FSession.Busy = 0;
    CancelRequested = 0;
    FView.SetButtonEnabled(Back, true);
}

void TWizardPages::BeginRun(TWizardRun run, int32_t imageSize) {
    FRun = run;
    FView.RunBegan({run, imageSize, FSession.CommPort.LineSettings()});
}

// A confirmed cancel wins over the run's own end, as the buttons show it.
TRunOutcome TWizardPages::Outcome(bool done) const {
    if (FCancelConfirmed) return TRunOutcome::Cancelled;
    return done ? TRunOutcome::Done : TRunOutcome::Failed;
}

void TWizardPages::EndRun(TRunOutcome outcome, int8_t finalState) {
    TRunEnd end;
    end.Run = FRun;
    end.Outcome = outcome;
    end.FinalState = finalState;
    FView.RunEnded(end);
}

void TWizardPages::EndSession(TRunOutcome outcome) {
    FDone.Outcome = outcome;
    FView.SessionEnded(FDone);
}

void TWizardPages::RunBootModeLoop() {
    FCancelConfirmed = false;
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FSession.Busy = 1;
    FSession.BootState = BootOpenPort;
    FDone = TSessionEnd();
    BeginRun(TWizardRun::BootMode, 0);
    try {
        RunProcedureLoop([](TWizardPages& pages) { pages.BootModeStepShown(); }, FSession.BootState, BootEstablished,
                         BootFailed);
    } catch (...) {
        EndBootModeRun();
        LeaveUsableAfterFailure();
        throw;
    }
    FSession.Busy = 0;
    FView.SetButtonEnabled(Back, true);
    FView.SetButtonEnabled(Next, FSession.BootState == BootEstablished);
    EndBootModeRun();
}

void TWizardPages::BootModeStepShown() {
    const bool polling = FSession.BootState == BootPoll;
    BootModeStep(FSession, FView);
    if (!polling) return;
    TBootPolling polled;
    polled.SecondsWaited = static_cast<int>(SecondsSince(FSession.BootStartTime));
    polled.LimitSeconds = static_cast<int>(BootGiveUpAfterSeconds);
    polled.AdviceShown = FSession.PowerCycleAdviceShown != 0;
    FView.BootPolled(polled);
}

// Also after a port failure ended the run: what it got done goes with its end.
void TWizardPages::EndBootModeRun() {
    const bool established = FSession.BootState == BootEstablished;
    FDone.PortOpened = FSession.OpenErrorCode == 0 && FSession.BootState != BootOpenPort;
    FDone.BootEstablished = established;
    TRunEnd end;
    end.Run = TWizardRun::BootMode;
    end.Outcome = Outcome(established);
    end.FinalState = FSession.BootState;
    end.PortPath = FSession.PortPath;
    end.PortOpened = FDone.PortOpened;
    end.BootEstablished = established;
    end.PortOpen = FSession.CommPort.IsOpen();
    end.OpenSystemError = FSession.OpenSystemError;
    end.LineHeard = FSession.BootLineHeard;
    FView.RunEnded(end);
    if (end.Outcome != TRunOutcome::Done) EndSession(end.Outcome);
}

void TWizardPages::ShowPercent(int percent) {
    FView.SetProgress(percent);
    FView.SetPercentLabel(std::to_string(percent) + "%");
}

void TWizardPages::ShowUploadProgress() {
    ShowPercent(FSession.ProgressPercent);
    TRunProgress progress;
    progress.Percent = FSession.ProgressPercent;
    if (FSession.ImageCursor != nullptr && FSession.ImageData != nullptr)
        progress.BytesSent = static_cast<int32_t>(FSession.ImageCursor - FSession.ImageData);
    progress.TotalBytes = FSession.ImageTotal;
    FView.ProgressMade(progress);
    if (FRun == TWizardRun::Firmware && FSession.UploadState == UploadFlashOrNot) FView.AppendActionText(FlashingText);
    if (FRun == TWizardRun::SettingsReset && FSession.UploadState == UploadRestart)
        FView.AppendActionText(RestartingText);
}

// What the receiver was told: "W" on entering state 6 of the run that flashes, "S" on reaching 8
// with the restart asked for.
void TWizardPages::NoteUploadFacts() {
    const int8_t state = FSession.UploadState;
    if (FSession.FlashAfterUpload && state >= UploadFlashing && state <= UploadDone) FDone.FlashCommandSent = true;
    if (state != UploadDone) return;
    if (FSession.FlashAfterUpload)
        FDone.FirmwareFlashed = true;
    else
        FDone.SettingsReset = true;
    if (FSession.RestartAfterUpload) FDone.Restarted = true;
}

void TWizardPages::UploadStepShown() {
    const TUploadAwait awaited = UploadAwaits(FSession.UploadState);
    if (awaited != TUploadAwait::Nothing) {
        TReplyAwaited wait;
        wait.Awaited = awaited;
        wait.LimitSeconds = static_cast<int>(UploadAwaitLimitSeconds(awaited));
        if (awaited == TUploadAwait::FlashStatus) wait.LastStatus = FLastFlashStatus;
        FView.ReplyAwaited(wait);
    }
    UploadStep(FSession);
    // A wait that did not time out took a status line.
    if (awaited == TUploadAwait::FlashStatus && FSession.UploadState != UploadFailed)
        FLastFlashStatus = FSession.ReplyText;
    NoteUploadFacts();
    ShowUploadProgress();
}

void TWizardPages::RunUpload(TWizardRun run, const char* imageType, int32_t flash, int32_t restart, const char* title) {
    const TResourceBlock image = Item(imageType);
    FSession.ImageSize = image.Size;
    FSession.ImageData = image.Data;
    FSession.FlashAfterUpload = flash;
    FSession.RestartAfterUpload = restart;
    FView.AppendActionText(title);
    FSession.UploadState = UploadStart;
    FLastFlashStatus.clear();
    BeginRun(run, image.Size);
    RunProcedureLoop([](TWizardPages& pages) { pages.UploadStepShown(); }, FSession.UploadState, UploadFailed,
                     UploadDone);
    EndRun(Outcome(FSession.UploadState == UploadDone), FSession.UploadState);
}

void TWizardPages::RunUploadSequence() {
    FCancelConfirmed = false;
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FSession.Busy = 1;
    FView.ClearActionBox();
    FDone.FlashCommandSent = FDone.FirmwareFlashed = FDone.SettingsReset = FDone.Restarted = false;
    try {
        if (FView.CheckBoxChecked(FlashFirmware)) {
            RunUpload(TWizardRun::Firmware, FirmwareImageType, 1, FView.CheckBoxChecked(ResetSettings) ? 0 : 1,
                      FirmwareRunText);
        }
        // The settings are reset only after a firmware run that succeeded, never after a failed one.
        if (FView.CheckBoxChecked(ResetSettings) && !FCancelConfirmed &&
            (!FView.CheckBoxChecked(FlashFirmware) || FSession.UploadState == UploadDone)) {
            RunUpload(TWizardRun::SettingsReset, SettingsResetImageType, 0, 1, SettingsResetRunText);
            if (FSession.UploadState == UploadDone) FinalWait();
        }
    } catch (...) {
        // A failure thrown by a step: the run it ended is told as failed, and so is the session.
        EndRun(TRunOutcome::Failed, FRun == TWizardRun::FinalWait ? 0 : FSession.UploadState);
        EndSession(TRunOutcome::Failed);
        LeaveUsableAfterFailure();
        throw;
    }
    if (FCancelConfirmed) {
        FView.AppendActionText(CancelledText);
        FView.SetButtonEnabled(Back, true);
        FView.SetButtonEnabled(Next, false);
        FView.SetButtonEnabled(Cancel, true);
    }
    const bool done = FSession.UploadState == UploadDone;
    if (done) {
        FView.AppendActionText(SuccessText);
        FView.AppendActionText("\n");
        FView.AppendActionText(FinishPromptText);
        FView.SetButtonEnabled(Back, false);
        FView.SetButtonCaption(Next, "Finish");
        FView.SetButtonEnabled(Next, true);
        FView.SetButtonEnabled(Cancel, false);
    }
    FSession.Busy = 0;
    EndSession(Outcome(done));
}

// Gives the receiver 25 seconds to erase, restart and reconfigure, rising 4 % a second on the bar.
// Cancel is not looked at here: the receiver is busy with its own work and must not be disturbed.
void TWizardPages::FinalWait() {
    BeginRun(TWizardRun::FinalWait, 0);
    const int32_t start = HostClockMs();
    for (;;) {
        if (!(SecondsSince(start) < FinalWaitSeconds)) break;
        const long double progress = SecondsSince(start) * 0.04L * 100.0f + 0.5f;
        const int percent = static_cast<int>(progress);
        ShowPercent(percent);
        TRunProgress shown;
        shown.Percent = percent;
        FView.ProgressMade(shown);
        ProcessMessages();
        HostSleep(LoopPauseMs);
    }
    EndRun(TRunOutcome::Done, 0);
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
    if (FSession.Busy) {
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
