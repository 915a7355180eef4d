// The wizard's driver: five pages with Back, Next and Cancel. UpdatePage makes the window agree with
// CurrentPage and, on the two working pages, runs the upgrade sequence's halves to their end before
// it returns: page 3 boot-mode entry, page 5 the chosen uploads and the final wait. It turns the
// sequence's events into the window's components and hands them on to its view.
// The event handlers are thin: they change CurrentPage or nothing, and call UpdatePage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "procedures/EmbeddedImages.h"
#include "upgrade/RunEvents.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/EndingTexts.h"
#include "wizard/WizardView.h"

class TWizardTranscript;

class TWizardPages : private TRunEvents {
public:
    explicit TWizardPages(TWizardView& view);

    int32_t CurrentPage = 1;  // the page shown, 1..6

    // Set by a windowed front end: makes its next message run throw TRunStopped, which ends a wait
    // for the bootloader at once. Unset, a cancel is taken up only between steps.
    std::function<void()> StopRunNow;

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

    // Where the session's records go besides the window (the support transcript); unset, nowhere.
    void SetTranscript(TWizardTranscript* transcript) { FTranscript = transcript; }

    // A working page runs the upgrade sequence: Cancel then stops it instead of quitting.
    bool Busy() const { return FBusy; }
    // Whether the last run of page 3 or 5 ended by a confirmed cancel.
    bool CancelConfirmed() const { return FCancelConfirmed; }

    // The program's exit status as it stands: 0 when no run was started or the upgrade succeeded,
    // 1 when the last ending was a failure, 3 when it was a cancel or the upgrade was left unfinished.
    int ExitStatus() const;
    // Where the upgrade stands, for the question asked when the window is closed during a run.
    TRunPhase Phase() const;
    // The window is about to close: a receiver that can be handed back to its station is offered
    // the restart into its present firmware. A port that fails then is told in the log.
    void OfferHandBack();

    // The upgrade sequence of this wizard, for reading what its procedures hold.
    const TUpgradeSequence& Sequence() const { return FSequence; }
    // Closes the port at the program's end; a failure to close it changes nothing (the system
    // releases the device with the program).
    void ReleasePort() noexcept;

    static constexpr int PanelLeft = 152;
    static constexpr int PanelTop = 40;
    static constexpr int HeightWithLog = 614;
    static constexpr int HeightWithoutLog = 428;

private:
    void RunBootModePage();
    void RunUploadPage();
    void LeaveUsableAfterFailure();
    void ShowUploadFailure(const TFailure& failure);
    void ShowBootModeFailure(const TFailure& failure);
    bool AskCancel();
    bool HandBackIfWanted();
    void ShowAction(const std::string& text);
    void NameTheTranscript();
    void HandBackAndListen();
    void NoteEnding(const TUpgradeResult& result);
    TResourceBlock Item(const char* type) const;
    void ShowPercent(int percent);

    // The sequence's events: shown on the page, then handed to the view.
    void RunBegan(const TRunBegin& begin) override;
    void ActionBegan(TUpgradeAction action) override;
    void ProgressMade(const TRunProgress& progress) override;
    void BootPolled(const TBootPolling& polling) override;
    void ReplyAwaited(const TReplyAwaited& awaited) override;
    void BootModeEnded(const TBootModeEnd& end) override;
    void RunEnded(const TRunEnd& end) override;
    void SessionEnded(const TSessionEnd& end) override;
    void AfterRestartHeard(const TAfterRestart& heard) override;

    TWizardView& FView;
    TUpgradeSequence FSequence;
    TWizardTranscript* FTranscript = nullptr;
    bool FBusy = false;
    bool FCancelConfirmed = false;
    bool FAwaitingBootloader = false;  // a step waits for the bootloader's answer or its flash status
    bool FStopAsked = false;           // a cancel in such a wait was confirmed: the run stops now
    bool FInFinalWait = false;
    bool FFlashCommandSent = false;  // in the upload run under way or the last one
    bool FFirmwareFlashed = false;
    bool FHandBackOffered = false;  // asked once for each time boot mode was established
    bool FNeedsBootMode = false;    // the port was released or the receiver restarted: page 3 must run again
    enum class TEnding { None, Succeeded, Failed, Unfinished } FEnding = TEnding::None;
    std::string FReleaseNotes;  // unwrapped, shown from here
};
