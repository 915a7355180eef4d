// The wizard's driver: five pages with Back, Next and Cancel. UpdatePage makes the window agree with
// CurrentPage and, on the two working pages, runs the receiver procedures to their end before it
// returns: page 3 the boot-mode loop, page 5 one or two upload loops and the final wait.
// The event handlers are thin: they change CurrentPage or nothing, and call UpdatePage.
#pragma once

#include <cstdint>
#include <functional>

#include "procedures/EmbeddedImages.h"
#include "wizard/WizardView.h"

// Closes the serial port if it is open, saying so in the activity log.
void ClosePort();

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

    static constexpr int PanelLeft = 152;
    static constexpr int PanelTop = 40;
    static constexpr int HeightWithLog = 614;
    static constexpr int HeightWithoutLog = 428;
    static constexpr uint32_t LoopPauseMs = 20;
    static constexpr long double FinalWaitSeconds = 25.0L;

private:
    void RunProcedureLoop(void (*step)(TWizardPages&), const int8_t& state, int8_t finalA, int8_t finalB);
    void RunBootModeLoop();
    void RunUploadSequence();
    void RunUpload(const char* imageType, int32_t flash, int32_t restart, const char* title);
    void ShowUploadProgress();
    void ShowPercent(int percent);
    void FinalWait();
    void LeaveUsableAfterFailure();
    TResourceBlock Item(const char* type) const;

    TWizardView& FView;
    bool FCancelConfirmed = false;
    bool FResetRun = false;  // which upload run the loop shows: firmware or settings reset
};
