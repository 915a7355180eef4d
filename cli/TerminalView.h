// The wizard's page logic as the command line shows it. The port name and the two actions come
// from the command line; the current-action texts, the waiting notice and the power-cycle advice
// become events of the session's outputs, the progress bar a progress with its rate and time left;
// a question is answered Yes exactly when a termination signal came (the only way to press Cancel
// here). Panels, buttons and window sizes have nothing to show. Along the way the view notes what
// the run has done, for the result line.
#pragma once

#include <functional>
#include <string>

#include "cli/Options.h"
#include "cli/ProgressTracker.h"
#include "cli/RunOutcome.h"
#include "cli/RunOutput.h"
#include "wizard/WizardView.h"

class TTerminalView final : public TWizardView {
public:
    TTerminalView(const TCliOptions& options, TRunOutput& output, std::function<bool()> cancelSignalled);

    TRunFacts& Facts() { return FFacts; }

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

private:
    void NoteUploadState();

    const TCliOptions& FOptions;
    TRunOutput& FOutput;
    std::function<bool()> FCancelSignalled;
    bool FMemo4Visible = false;
    bool FMemo5Visible = false;
    TRunKind FRun = TRunKind::Firmware;  // which run the progress belongs to, from its title
    bool FRestartAnnounced = false;      // the receiver was told to restart; the final wait follows
    int FLastPercent = 0;
    TProgressTracker FTracker;
    TRunFacts FFacts;
};
