#include "cli/TerminalView.h"

#include <utility>

#include "host/HostServices.h"
#include "wizard/PageTexts.h"

namespace {

enum { FlashFirmwareBox = 2, ResetSettingsBox = 3 };

TRunKind ProgressRun(TWizardRun run) {
    switch (run) {
        case TWizardRun::SettingsReset: return TRunKind::SettingsReset;
        case TWizardRun::FinalWait: return TRunKind::Restart;
        default: return TRunKind::Firmware;
    }
}

}  // namespace

TTerminalView::TTerminalView(const TCliOptions& options, TRunOutput& output, std::function<bool()> cancelSignalled)
    : FOptions(options), FOutput(output), FCancelSignalled(std::move(cancelSignalled)) {}

std::string TTerminalView::PortText() { return FOptions.Port; }

// The same words reach the activity log.
void TTerminalView::SetLabel1Caption(const std::string&) {}

void TTerminalView::SetMemo4Visible(bool visible) {
    if (visible && !FMemo4Visible) FOutput.Notice(BootWaitingNotice);
    FMemo4Visible = visible;
}

// The polls' events tell when the advice is on the page.
void TTerminalView::SetMemo5Visible(bool) {}

// "Established communication" in the activity log says it.
void TTerminalView::SetMemo6Visible(bool) {}

void TTerminalView::SetPanelVisible(int, bool) {}
void TTerminalView::MovePanel(int, int, int) {}
void TTerminalView::SetButtonEnabled(int, bool) {}
void TTerminalView::SetButtonCaption(int, const std::string&) {}

bool TTerminalView::CheckBoxChecked(int box) {
    if (box == FlashFirmwareBox) return FOptions.Firmware;
    if (box == ResetSettingsBox) return FOptions.Reset;
    return false;
}

void TTerminalView::ClearActionBox() {}

// Each text ends in a line feed; "\n" alone is an empty line, which a terminal does not need. The
// closing words point to the window's Finish button; a terminal has none, and the session ends
// with its own result line instead.
void TTerminalView::AppendActionText(const std::string& text) {
    if (text == FinishPromptText) return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty()) FOutput.Action(line);
    }
}

// The progress events carry the percentage.
void TTerminalView::SetProgress(int) {}
void TTerminalView::SetPercentLabel(const std::string&) {}
void TTerminalView::SetWindowHeight(int) {}
void TTerminalView::SetLogVisible(bool) {}

bool TTerminalView::AskYesNo(const std::string&, const std::string&) { return FCancelSignalled(); }

void TTerminalView::CloseMainWindow() {}
void TTerminalView::ShowReleaseNotes(const TResourceBlock&) {}

void TTerminalView::RunBegan(const TRunBegin& begin) {
    FRunUnderWay = true;
    FAwaitNoticed = TUploadAwait::Nothing;
    if (begin.Run == TWizardRun::BootMode) {
        FAdviceTold = false;
        return;
    }
    FRun = ProgressRun(begin.Run);
    FLineBytesPerSecond =
        LineBytesPerSecond(begin.Line.BaudRate, begin.Line.ByteSize, begin.Line.Parity, begin.Line.StopBits);
}

void TTerminalView::ProgressMade(const TRunProgress& progress) {
    FAwaiting.reset();
    // The wait for the restart measures time, not bytes.
    std::optional<TTransfer> transfer;
    if (FRun != TRunKind::Restart && progress.TotalBytes > 0)
        transfer = TTransfer{progress.BytesSent, progress.TotalBytes};
    FOutput.Progress(FTracker.Update(FRun, progress.Percent, transfer, HostClockMs(), FLineBytesPerSecond));
}

void TTerminalView::BootPolled(const TBootPolling& polling) {
    if (polling.AdviceShown && !FAdviceTold) {
        FAdviceTold = true;
        FOutput.Notice(PowerCycleAdvice);
    }
    FOutput.BootWait(polling.SecondsWaited, polling.LimitSeconds);
}

void TTerminalView::ReplyAwaited(const TReplyAwaited& awaited) {
    FAwaiting = awaited;
    FAwaitingSinceMs = HostClockMs();
    FAwaitShownSecond = -1;
}

// A healthy bootloader answers at once; a wait that has gone a second is worth a notice, once for
// each kind of wait in a run (each status line of a flash starts a wait of the same kind).
void TTerminalView::WaitGoesOn() {
    if (!FAwaiting) return;
    const int second = static_cast<int>(SecondsSince(FAwaitingSinceMs));
    if (second == FAwaitShownSecond) return;
    FAwaitShownSecond = second;
    const TReplyWait wait{FAwaiting->Awaited, FAwaiting->LastStatus, second, FAwaiting->LimitSeconds};
    if (second >= 1 && FAwaitNoticed != FAwaiting->Awaited) {
        FAwaitNoticed = FAwaiting->Awaited;
        FOutput.Notice(ReplyWaitNotice(wait));
    }
    FOutput.ReplyWait(wait);
}

void TTerminalView::RunEnded(const TRunEnd& end) {
    FRunUnderWay = false;
    FAwaiting.reset();
    if (end.Run != TWizardRun::BootMode) return;
    FBootModeEnd = end;
    FFacts.PortOpened = end.PortOpened;
    FFacts.BootEstablished = end.BootEstablished;
}

void TTerminalView::SessionEnded(const TSessionEnd& end) { FFacts = end; }
