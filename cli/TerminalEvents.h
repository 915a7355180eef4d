// The upgrade sequence's events as the command line tells them: the current-action texts and the
// notices of boot-mode entry, the progress with its rate and time left, and the waits for the
// bootloader. It also knows, from the same events, what a request to stop would interrupt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/ProgressTracker.h"
#include "cli/output/RunOutput.h"
#include "procedures/BootMode.h"
#include "upgrade/RunEvents.h"

class TTerminalEvents final : public TRunEvents, public TBootView {
public:
    explicit TTerminalEvents(TRunOutput& output);

    // A run is under way: Cancel then stops it. In the final wait the receiver is restarting.
    bool RunUnderWay() const { return FRunUnderWay; }
    bool Restarting() const { return FRunUnderWay && FRun == TRunKind::Restart; }
    // A step waits for the bootloader's reply: a cancel may end the wait at once.
    bool AwaitingReply() const { return FAwaiting.has_value(); }
    // Called while the host lets messages run: tells the outputs, once a second, how long the run
    // has waited for the bootloader's reply, and, once a wait of a kind has gone a second without
    // one, a notice.
    void WaitGoesOn();

    // Tells a current-action text, a line at a time.
    void Action(const std::string& text);

    // Boot-mode entry's page: only its "trying" notice has words of its own here; the label's
    // words reach the activity log, the advice comes with the polls' events, and the activity log's
    // "Established communication" says the rest.
    void SetLabel1Caption(const std::string&) override {}
    void SetMemo4Visible(bool visible) override;
    void SetMemo5Visible(bool) override {}
    void SetMemo6Visible(bool) override {}

    void RunBegan(const TRunBegin& begin) override;
    void ActionBegan(TUpgradeAction action) override;
    void ProgressMade(const TRunProgress& progress) override;
    void BootPolled(const TBootPolling& polling) override;
    void ReplyAwaited(const TReplyAwaited& awaited) override;
    void RunEnded(const TRunEnd& end) override;
    void AfterRestartHeard(const TAfterRestart& heard) override;
    void AttemptBegan(const TAttemptBegin& attempt) override;

private:
    TRunOutput& FOutput;
    bool FMemo4Visible = false;
    bool FAdviceTold = false;  // the power-cycle advice was told in this boot-mode run
    bool FRunUnderWay = false;
    TRunKind FRun = TRunKind::Firmware;  // which run the progress belongs to
    double FLineBytesPerSecond = 0;      // what the line carries at the run's rate and frame
    TProgressTracker FTracker;
    std::optional<TReplyAwaited> FAwaiting;              // the wait of the step under way
    int32_t FAwaitingSinceMs = 0;                        // when it began
    int FAwaitShownSecond = -1;                          // the whole second last told
    TUploadAwait FAwaitNoticed = TUploadAwait::Nothing;  // the kind of wait last told by a notice
};
