#include "cli/TerminalEvents.h"

#include "host/HostServices.h"
#include "wizard/PageTexts.h"

namespace {

TRunKind ProgressRun(TUpgradeRun run) {
    switch (run) {
        case TUpgradeRun::SettingsReset: return TRunKind::SettingsReset;
        case TUpgradeRun::FinalWait: return TRunKind::Restart;
        default: return TRunKind::Firmware;
    }
}

}  // namespace

TTerminalEvents::TTerminalEvents(TRunOutput& output) : FOutput(output) {}

void TTerminalEvents::SetMemo4Visible(bool visible) {
    if (visible && !FMemo4Visible) FOutput.Notice(BootWaitingNotice);
    FMemo4Visible = visible;
}

// Each text ends in a line feed; an empty line is nothing a terminal needs.
void TTerminalEvents::Action(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty()) FOutput.Action(line);
    }
}

void TTerminalEvents::ActionBegan(TUpgradeAction action) { Action(ActionText(action)); }

void TTerminalEvents::RunBegan(const TRunBegin& begin) {
    FRunUnderWay = true;
    FAwaitNoticed = TUploadAwait::Nothing;
    if (begin.Run == TUpgradeRun::BootMode) {
        FAdviceTold = false;
        return;
    }
    FRun = ProgressRun(begin.Run);
    FLineBytesPerSecond =
        LineBytesPerSecond(begin.Line.BaudRate, begin.Line.ByteSize, begin.Line.Parity, begin.Line.StopBits);
}

void TTerminalEvents::ProgressMade(const TRunProgress& progress) {
    FAwaiting.reset();
    // The wait for the restart measures time, not bytes.
    std::optional<TTransfer> transfer;
    if (FRun != TRunKind::Restart && progress.TotalBytes > 0)
        transfer = TTransfer{progress.BytesSent, progress.TotalBytes};
    FOutput.Progress(FTracker.Update(FRun, progress.Percent, transfer, HostClockMs(), FLineBytesPerSecond));
}

void TTerminalEvents::BootPolled(const TBootPolling& polling) {
    if (polling.AdviceShown && !FAdviceTold) {
        FAdviceTold = true;
        FOutput.Notice(PowerCycleAdvice);
    }
    FOutput.BootWait(polling.SecondsWaited, polling.LimitSeconds);
}

void TTerminalEvents::ReplyAwaited(const TReplyAwaited& awaited) {
    FAwaiting = awaited;
    FAwaitingSinceMs = HostClockMs();
    FAwaitShownSecond = -1;
}

// A wait that has gone on well past what a healthy bootloader takes is worth a notice, once for
// each kind of wait in a run (each status line of a flash starts a wait of the same kind).
void TTerminalEvents::WaitGoesOn() {
    if (!FAwaiting) return;
    const int second = static_cast<int>(SecondsSince(FAwaitingSinceMs));
    if (second == FAwaitShownSecond) return;
    FAwaitShownSecond = second;
    const TReplyWait wait{FAwaiting->Awaited, FAwaiting->LastStatus, second, FAwaiting->LimitSeconds};
    if (second >= ReplyWaitNoticeAfterSeconds(FAwaiting->Awaited) && FAwaitNoticed != FAwaiting->Awaited) {
        FAwaitNoticed = FAwaiting->Awaited;
        FOutput.Notice(ReplyWaitNotice(wait));
    }
    FOutput.ReplyWait(wait);
}

void TTerminalEvents::AfterRestartHeard(const TAfterRestart& heard) {
    FOutput.Notice(DescribeAfterRestart(heard) + ".");
}

void TTerminalEvents::RunEnded(const TRunEnd&) {
    FRunUnderWay = false;
    FAwaiting.reset();
}

void TTerminalEvents::AttemptBegan(const TAttemptBegin& attempt) {
    FOutput.Attempt({attempt.Attempt, attempt.Attempts});
}
