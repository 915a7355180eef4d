// The wizard's page logic as the command line shows it. The port name and the two actions come
// from the command line; the current-action texts and the page's notices become events of the
// session's outputs. The page logic's run events make the rest: the progress with its rate and
// time left, the waits for the bootloader, and what the run has done, for the result line. A
// question is answered Yes exactly when a termination signal came (the only way to press Cancel
// here). Panels, buttons, the progress bar and window sizes have nothing to show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "cli/ProgressTracker.h"
#include "cli/RunOutcome.h"
#include "cli/output/RunOutput.h"
#include "wizard/WizardView.h"

class TTerminalView final : public TWizardView {
public:
    TTerminalView(const TCliOptions& options, TRunOutput& output, std::function<bool()> cancelSignalled);

    // What the session got done, for the result line.
    const TSessionEnd& Facts() const { return FFacts; }
    // How the last boot-mode run ended; how the session ended, once it has.
    const TRunEnd& BootModeEnd() const { return FBootModeEnd; }
    TRunOutcome SessionOutcome() const { return FFacts.Outcome; }
    // A run is under way: Cancel then stops it. In the final wait the receiver is restarting.
    bool RunUnderWay() const { return FRunUnderWay; }
    bool Restarting() const { return FRunUnderWay && FRun == TRunKind::Restart; }
    // A step waits for the bootloader's reply: a cancel may end the wait at once.
    bool AwaitingReply() const { return FAwaiting.has_value(); }
    // Called while the host lets messages run: tells the outputs, once a second, how long the run
    // has waited for the bootloader's reply, and, once a wait of a kind has gone a second without
    // one, a notice.
    void WaitGoesOn();

    // Boot-mode entry's page.
    std::string PortText() override;
    void SetLabel1Caption(const std::string& caption) override;
    void SetMemo4Visible(bool visible) override;
    void SetMemo5Visible(bool visible) override;
    void SetMemo6Visible(bool visible) override;

    // The rest of the wizard.
    void SetPanelVisible(int panel, bool visible) override;
    void MovePanel(int panel, int left, int top) override;
    void SetButtonEnabled(int button, bool enabled) override;
    void SetButtonCaption(int button, const std::string& caption) override;
    bool CheckBoxChecked(int box) override;
    void ClearActionBox() override;
    void AppendActionText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetPercentLabel(const std::string& text) override;
    void SetWindowHeight(int height) override;
    void SetLogVisible(bool visible) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    void CloseMainWindow() override;
    void ShowReleaseNotes(const TResourceBlock& notes) override;

    // The runs' events.
    void RunBegan(const TRunBegin& begin) override;
    void ProgressMade(const TRunProgress& progress) override;
    void BootPolled(const TBootPolling& polling) override;
    void ReplyAwaited(const TReplyAwaited& awaited) override;
    void RunEnded(const TRunEnd& end) override;
    void SessionEnded(const TSessionEnd& end) override;

private:
    const TCliOptions& FOptions;
    TRunOutput& FOutput;
    std::function<bool()> FCancelSignalled;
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
    TSessionEnd FFacts;
    TRunEnd FBootModeEnd;
};
