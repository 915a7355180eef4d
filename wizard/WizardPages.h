// The wizard's driver: five pages with Back, Next and Cancel. UpdatePage makes the window agree with
// CurrentPage and, on the two working pages, runs the receiver procedures to their end before it
// returns: page 3 the boot-mode loop, page 5 one or two upload loops and the final wait.
// The event handlers are thin: they change CurrentPage or nothing, and call UpdatePage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "procedures/EmbeddedImages.h"
#include "procedures/UpgradeSession.h"
#include "wizard/RunEvents.h"
#include "wizard/WizardView.h"

// Closes the session's serial port if it is open, saying so in the activity log.
void ClosePort(TUpgradeSession& session);

class TWizardPages {
public:
    explicit TWizardPages(TWizardView& view);

    int32_t CurrentPage = 1;      // the page shown, 1..6
    int32_t CancelRequested = 0;  // Cancel was pressed while a procedure loop ran

    // Where the images and the release notes come from, set by the front end: the program's own
    // embedded items (FindEmbeddedItem), or files the user named. Unset, there are none.
    std::function<TResourceBlock(const char* type)> ImageSource;

    void FormCreate();
    void UpdatePage();

    void Button1Click();     // Back
    void Button2Click();     // Next / Finish
    void Button3Click();     // Cancel
    void ComboBox1Change();  // the port text changed
    void CheckBox1Click();   // Show detailed log
    void CheckBox2Click();   // flash new firmware
    void CheckBox3Click();   // reset to factory settings

    // Whether the last run of page 3 or 5 ended by a confirmed cancel.
    bool CancelConfirmed() const { return FCancelConfirmed; }

    // The one upgrade session of this wizard, handed to every step of its runs.
    TUpgradeSession& Session() { return FSession; }

    static constexpr int PanelLeft = 152;
    static constexpr int PanelTop = 40;
    static constexpr int HeightWithLog = 614;
    static constexpr int HeightWithoutLog = 428;
    static constexpr uint32_t LoopPauseMs = 20;
    static constexpr long double FinalWaitSeconds = 25.0L;

private:
    void RunProcedureLoop(void (*step)(TWizardPages&), const int8_t& state, int8_t finalA, int8_t finalB);
    void RunBootModeLoop();
    void BootModeStepShown();
    void EndBootModeRun();
    void RunUploadSequence();
    void RunUpload(TWizardRun run, const char* imageType, int32_t flash, int32_t restart, const char* title);
    void UploadStepShown();
    void ShowUploadProgress();
    void NoteUploadFacts();
    void ShowPercent(int percent);
    void FinalWait();
    void BeginRun(TWizardRun run, int32_t imageSize);
    void EndRun(TRunOutcome outcome, int8_t finalState);
    TRunOutcome Outcome(bool done) const;
    void EndSession(TRunOutcome outcome);
    void LeaveUsableAfterFailure();
    TResourceBlock Item(const char* type) const;

    TWizardView& FView;
    TUpgradeSession FSession;
    bool FCancelConfirmed = false;
    TWizardRun FRun = TWizardRun::BootMode;  // the run under way, or the last one
    TSessionEnd FDone;                       // what the session got done so far
    std::string FLastFlashStatus;            // the last status line the bootloader sent while flashing
};
