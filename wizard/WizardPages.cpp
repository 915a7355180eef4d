/*
 * Drives the five pages: button handlers change CurrentPage, and UpdatePage shows that page and
 * does its work. On pages 3 and 5 that work is a whole run of FSequence, which returns only when
 * the run has ended; meanwhile the sequence reports back through the event methods, which update
 * the flags and pass each event on to the view. Those flags decide what the Cancel button does,
 * what its question says and where Back leads. When a run ends, its result sets the exit status,
 * the transcript's ending and the buttons.
 */
#include "wizard/WizardPages.h"

#include <string>

#include "Comport/PortPath.h"
#include "host/HostServices.h"
#include "host/Reporting.h"
#include "upgrade/FlashAdvice.h"
#include "wizard/PageTexts.h"
#include "wizard/ReleaseNotesText.h"
#include "wizard/WindowHostServices.h"
#include "wizard/WizardTranscript.h"

namespace {
// The numbers by which the view knows its buttons; Button1Click to Button3Click handle them in
// this order.
enum { Back = 1, Next = 2, Cancel = 3 };
// The view's check box numbers: CheckBox1Click reads ShowLog, and pages 4 and 5 read the other
// two.
enum { ShowLog = 1, FlashFirmware = 2, ResetSettings = 3 };
constexpr int PageCount = 5;
}  // namespace

// The sequence reports its events to this object and gets AskCancel as its question, so the words
// fit the phase at the moment of asking.
TWizardPages::TWizardPages(TWizardView& view) : FView(view), FSequence(*this, view) {
    FSequence.SetCancelQuestion([this] { return AskCancel(); });
}

// An exception leaving a noexcept function would terminate the program, so closing the port must
// not let one out.
void TWizardPages::ReleasePort() noexcept {
    try {
        FSequence.ClosePort();
    } catch (...) {
        // The program ends anyway.
    }
}

// Without an ImageSource each item is an empty block, which callers must expect.
TResourceBlock TWizardPages::Item(const char* type) const {
    return ImageSource ? ImageSource(type) : TResourceBlock{nullptr, 0};
}

void TWizardPages::FormCreate() {
    for (int panel = 1; panel <= PageCount; ++panel) {
        FView.SetPanelVisible(panel, panel == 1);
        FView.MovePanel(panel, PanelLeft, PanelTop);
    }
    CurrentPage = 1;
    const TResourceBlock stored = Item(ReleaseNotesType);
    FReleaseNotes.clear();
    if (stored.Data != nullptr && stored.Size > 0)
        FReleaseNotes = UnwrappedReleaseNotes(
            std::string(reinterpret_cast<const char*>(stored.Data), static_cast<size_t>(stored.Size)));
    // The block points into FReleaseNotes, a member, so its bytes outlive this call; changing the
    // string would invalidate them.
    FView.ShowReleaseNotes(
        {reinterpret_cast<const uint8_t*>(FReleaseNotes.data()), static_cast<int32_t>(FReleaseNotes.size())});
    UpdatePage();
}

// Showing a page also starts its work, so a call while page 3 or 5 is current begins a new run.
// Page 6 has no panel: Finish on page 5 raises CurrentPage to 6, and the default case closes the
// window.
void TWizardPages::UpdatePage() {
    if (CurrentPage < 1) CurrentPage = 1;
    if (CurrentPage > 6) CurrentPage = 6;
    for (int panel = 1; panel <= PageCount; ++panel) FView.SetPanelVisible(panel, CurrentPage == panel);

    switch (CurrentPage) {
        case 1:
            FView.SetButtonEnabled(Back, false);
            FView.SetButtonEnabled(Next, true);
            FView.SetButtonEnabled(Cancel, true);
            // Going back to page 1 or 2 gives up the port; page 3 then has to enter boot mode
            // again.
            FSequence.ClosePort();
            break;
        case 2:
            FView.SetButtonEnabled(Back, true);
            // Next needs a port text; ComboBox1Change comes through here again to test it after
            // each change.
            FView.SetButtonEnabled(Next, !FView.PortText().empty());
            FView.SetButtonEnabled(Cancel, true);
            FSequence.ClosePort();
            break;
        case 3: RunBootModePage(); break;
        case 4:
            FView.SetButtonEnabled(Back, true);
            // At least one of the two jobs must be chosen before page 5 can start.
            FView.SetButtonEnabled(Next, FView.CheckBoxChecked(FlashFirmware) || FView.CheckBoxChecked(ResetSettings));
            FView.SetButtonEnabled(Cancel, true);
            break;
        case 5: RunUploadPage(); break;
        default: FView.CloseMainWindow(); break;
    }
}

// Something unexpected ended the page's work: the window is left so that the user can go back, and
// the transcript says how the run ended. Called only while the exception is being handled.
void TWizardPages::LeaveUsableAfterFailure() {
    // Cleared before the exception travels on, or the next press of Cancel would be taken for one
    // during a run.
    FBusy = false;
    FAwaitingBootloader = FStopAsked = FInFinalWait = false;
    FView.SetButtonEnabled(Back, true);
    if (!FTranscript) return;
    try {
        // Rethrows the exception in flight just to tell a closed window from other failures; both
        // are caught here, and the caller throws the original on afterwards. Without an exception
        // being handled, this line would terminate the program.
        throw;
    } catch (const EWindowClosed&) {
        FTranscript->RunEnded("Cancelled: the window was closed during the run",
                              FailureReasonName(TFailureReason::Cancelled));
    } catch (...) {
        FTranscript->RunEnded("FAILED: an unexpected error stopped the run", "unexpected");
    }
}

bool TWizardPages::AskCancel() { return FView.AskYesNo(CancelQuestionText(Phase()), "Cancel", false); }

TRunPhase TWizardPages::Phase() const {
    // The restart goes out as the last upload ends, a pass before the final wait begins.
    const TImageUpload& upload = FSequence.Upload();
    // The furthest phase is tested first, since earlier flags stay set: a verified firmware leaves
    // FFlashCommandSent true as well. FBusy keeps an upload that finished in an earlier run from
    // counting.
    if (FInFinalWait || (FBusy && upload.RestartAfterUpload && upload.State == UploadState::Done))
        return TRunPhase::FinalWait;
    if (FFirmwareFlashed) return TRunPhase::FirmwareFlashed;
    if (FFlashCommandSent) return TRunPhase::FlashWritten;
    return TRunPhase::NothingFlashed;
}

// Reports the last ending noted. No run at all counts as 0, and an unfinished one gives 3, the
// same number as ExitClosedDuringRun.
int TWizardPages::ExitStatus() const {
    switch (FEnding) {
        case TEnding::None:
        case TEnding::Succeeded: return 0;
        case TEnding::Failed: return 1;
        case TEnding::Unfinished: return 3;
    }
    return 0;
}

// Runs after both kinds of run. On page 3 an established boot mode counts as Unfinished, so
// quitting from page 4 without an upload gives status 3; only page 5 with its last upload done can
// set Succeeded.
void TWizardPages::NoteEnding(const TUpgradeResult& result) {
    if (result.End.Outcome == TRunOutcome::Failed)
        FEnding = TEnding::Failed;
    else if (CurrentPage == 5 && FSequence.Upload().State == UploadState::Done)
        FEnding = TEnding::Succeeded;
    else
        FEnding = TEnding::Unfinished;
    if (!FTranscript) return;
    // Boot mode established is no ending of the upgrade; every other end of a run is.
    if (result.End.Outcome == TRunOutcome::Failed)
        FTranscript->RunEnded("FAILED: " + FailureReasonText(result.Failure), FailureReasonName(result.Failure.Reason));
    else if (result.End.Outcome == TRunOutcome::Cancelled)
        FTranscript->RunEnded("Cancelled", FailureReasonName(TFailureReason::Cancelled));
    else if (FEnding == TEnding::Succeeded)
        FTranscript->RunEnded("Success", "");
}

// Keeps box and transcript in step; text that belongs in both must go through here.
void TWizardPages::ShowAction(const std::string& text) {
    FView.AppendActionText(text);
    if (FTranscript) FTranscript->Action(text);
}

// The page's last words name the session's transcript, for a call to a support desk.
void TWizardPages::NameTheTranscript() {
    // Written to the view alone, because the transcript need not name itself.
    if (FTranscript && !FTranscript->Path().empty())
        FView.AppendActionText("\n" + RecordedInText(FTranscript->Path()) + "\n");
}

// Used on the way out, before the window closes. Only a port error is turned into a log line here;
// other exceptions pass to the caller.
void TWizardPages::OfferHandBack() {
    try {
        HandBackIfWanted();
    } catch (const ECommError& error) {
        // The window closes anyway; the log says why the receiver stays in its bootloader.
        TFailure failure;
        failure.Reason = TFailureReason::PortFailed;
        failure.PortPath = FSequence.Line().PortPath;
        failure.PortErrorCode = error.Code;
        failure.SystemError = error.SystemError;
        LogMessage(LogOutcome, PortFailedText(failure));
    }
}

// Returns true only when the receiver was really handed back. It then has left its bootloader, so
// FNeedsBootMode bars further uploads until page 3 succeeds again.
bool TWizardPages::HandBackIfWanted() {
    if (FHandBackOffered || !FSequence.CanHandBack()) return false;
    // Set before asking, so that a No or a failing hand-back is not followed by the same question
    // again; the next established boot mode clears it.
    FHandBackOffered = true;
    if (!FView.AskYesNo(HandBackText, HandBackTitle, true)) return false;
    FSequence.HandBack();
    FNeedsBootMode = true;
    return true;
}

// A receiver handed back is listened to as after an upgrade's restart, while the window stays
// open: Back and Next wait, and Cancel ends the listening. The caller sets the buttons after it.
void TWizardPages::HandBackAndListen() {
    if (!HandBackIfWanted()) return;
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    // Makes Button3Click treat Cancel as a request to end the listening instead of an offer to
    // quit.
    FBusy = true;
    try {
        FSequence.ListenAfterRestart();
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    FBusy = false;
}

// A port failure also releases the port: the next attempt opens it anew.
void TWizardPages::ShowBootModeFailure(const TFailure& failure) {
    if (failure.Reason == TFailureReason::PortNotOpened) LogMessage(LogOutcome, PortNotOpenedText(failure));
    if (failure.Reason == TFailureReason::PortFailed) {
        LogMessage(LogOutcome, PortFailedText(failure));
        FSequence.ReleasePort();
    }
    // The waiting notice goes before the account of the ending is shown.
    FView.SetMemo4Visible(false);
    std::string ending = BootModeEndedText(failure);
    if (FTranscript) {
        // The transcript gets the account without the sentence naming its own path, which is added
        // for the view only.
        FTranscript->Notice(ending);
        if (!FTranscript->Path().empty()) ending += "\n\n" + RecordedInText(FTranscript->Path());
    }
    FView.ShowBootModeEnding(ending);
}

void TWizardPages::ShowUploadFailure(const TFailure& failure) {
    if (failure.Reason == TFailureReason::PortFailed) {
        LogMessage(LogOutcome, PortFailedText(failure));
        FSequence.ReleasePort();
        // Sends Back to page 3, since the released port needs a new boot-mode entry. After other
        // failures Back leads to page 4.
        FNeedsBootMode = true;
    }
    ShowAction(FailedActionLine(failure));
    NameTheTranscript();
    FView.SetButtonEnabled(Back, true);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
}

// Does all of page 3's work: one boot-mode attempt, its ending, and after a cancel the offer to
// hand the receiver back. Back and Next stay disabled until it is over, as messages still run
// meanwhile.
void TWizardPages::RunBootModePage() {
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FView.ShowBootModeEnding("");
    if (FTranscript) FTranscript->RunBegins(FView.PortText(), PortPathFor(FView.PortText()));
    FBusy = true;
    FStopAsked = false;
    TUpgradeResult result;
    try {
        result = FSequence.EnterBootMode(FView.PortText());
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    FBusy = false;
    FStopAsked = false;
    FCancelConfirmed = result.End.Outcome == TRunOutcome::Cancelled;
    NoteEnding(result);
    // Read from the sequence and not from the outcome, because a cancelled run may still have
    // established boot mode.
    const bool established = FSequence.BootEntry().State == BootState::Established;
    if (established) {
        // A new boot mode starts afresh: uploads are possible, the hand-back may be offered once
        // more, and nothing has been flashed yet.
        FNeedsBootMode = false;
        FHandBackOffered = false;
        FFlashCommandSent = FFirmwareFlashed = false;
    }
    if (result.End.Outcome == TRunOutcome::Failed) ShowBootModeFailure(result.Failure);
    if (FCancelConfirmed) HandBackAndListen();
    FView.SetButtonEnabled(Back, true);
    // Set after HandBackAndListen, which disables Next and may set FNeedsBootMode: a receiver just
    // handed back must not lead on to page 4.
    FView.SetButtonEnabled(Next, established && !FNeedsBootMode && result.Failure.Reason != TFailureReason::PortFailed);
}

// Does all of page 5's work: builds the job from the page choices, runs it, then shows a cancel, a
// failure or success. Without success it ends by offering the hand-back.
void TWizardPages::RunUploadPage() {
    FView.SetButtonEnabled(Back, false);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
    FBusy = true;
    FStopAsked = false;
    // Phase must describe this run alone, so traces of an earlier upload go first.
    FFlashCommandSent = FFirmwareFlashed = false;
    FView.ClearActionBox();
    TUpgradeJob job;
    job.PortText = FView.PortText();
    job.FlashFirmware = FView.CheckBoxChecked(FlashFirmware);
    job.ResetSettings = FView.CheckBoxChecked(ResetSettings);
    job.Firmware = {Item(FirmwareImageType), "built-in"};
    job.SettingsReset = {Item(SettingsResetImageType), "built-in"};
    TUpgradeResult result;
    try {
        result = FSequence.UploadImages(job);
    } catch (...) {
        LeaveUsableAfterFailure();
        throw;
    }
    FBusy = false;
    FStopAsked = false;
    FAwaitingBootloader = FInFinalWait = false;
    FCancelConfirmed = result.End.Outcome == TRunOutcome::Cancelled;
    NoteEnding(result);
    if (FCancelConfirmed) {
        ShowAction(CancelledText);
        // Between the flash command and its verification the flash may be incomplete, so the
        // cancel is followed by the advice.
        if (result.End.FlashCommandSent && !result.End.FirmwareFlashed) ShowAction(FlashMayGoOnText() + "\n");
        FView.SetButtonEnabled(Back, true);
        FView.SetButtonEnabled(Next, false);
        FView.SetButtonEnabled(Cancel, true);
    }
    if (result.End.Outcome == TRunOutcome::Failed) ShowUploadFailure(result.Failure);
    // The last upload done, also when a cancel came in the pass that finished it: what was sent
    // was taken, and the page says so after the cancel.
    if (FSequence.Upload().State == UploadState::Done) {
        // Overrides the buttons set for a cancel just above: Back and Cancel go off, and Next
        // becomes Finish, which leads to page 6.
        ShowAction(SuccessText);
        if (result.AfterRestart.Listened) ShowAction(DescribeAfterRestart(result.AfterRestart) + ".\n");
        ShowAction("\n");
        ShowAction(FinishPromptText);
        NameTheTranscript();
        FView.SetButtonEnabled(Back, false);
        FView.SetButtonCaption(Next, "Finish");
        FView.SetButtonEnabled(Next, true);
        FView.SetButtonEnabled(Cancel, false);
        // Leaves before the hand-back, which is only for runs that did not finish.
        return;
    }
    HandBackAndListen();
    // Set again because HandBackAndListen may have changed the buttons.
    FView.SetButtonEnabled(Back, true);
    FView.SetButtonEnabled(Next, false);
    FView.SetButtonEnabled(Cancel, true);
}

void TWizardPages::ShowPercent(int percent) {
    FView.SetProgress(percent);
    FView.SetPercentLabel(std::to_string(percent) + "%");
}

void TWizardPages::RunBegan(const TRunBegin& begin) {
    // The flag is updated before the view hears of the event, so Phase is already right if the
    // view asks.
    if (begin.Run == TUpgradeRun::FinalWait) FInFinalWait = true;
    FView.RunBegan(begin);
}

void TWizardPages::ActionBegan(TUpgradeAction action) {
    ShowAction(ActionText(action));
    FView.ActionBegan(action);
}

// A step of the flashing run that left the flashing state behind it sent "W".
void TWizardPages::ProgressMade(const TRunProgress& progress) {
    // Progress ends the wait for a reply, so Cancel goes back to the ordinary request.
    FAwaitingBootloader = false;
    const TImageUpload& upload = FSequence.Upload();
    // The range test relies on the order of UploadState's values from Flashing to Done.
    if (upload.FlashAfterUpload && upload.State >= UploadState::Flashing && upload.State <= UploadState::Done)
        FFlashCommandSent = true;
    ShowPercent(progress.Percent);
    FView.ProgressMade(progress);
}

void TWizardPages::BootPolled(const TBootPolling& polling) { FView.BootPolled(polling); }
void TWizardPages::ReplyAwaited(const TReplyAwaited& awaited) {
    // While this is true, Button3Click may end the wait at once.
    FAwaitingBootloader = awaited.Awaited != TUploadAwait::Nothing;
    // Waiting for the flash status means the command is out, even before any progress is reported.
    if (awaited.Awaited == TUploadAwait::FlashStatus) FFlashCommandSent = true;
    FView.ReplyAwaited(awaited);
}
void TWizardPages::BootModeEnded(const TBootModeEnd& end) { FView.BootModeEnded(end); }
void TWizardPages::RunEnded(const TRunEnd& end) {
    FAwaitingBootloader = false;
    if (end.Run == TUpgradeRun::FinalWait) FInFinalWait = false;
    // Only a firmware run that ended in Done counts as flashed; other runs leave the flag alone.
    if (end.Run == TUpgradeRun::Firmware && end.FinalState == static_cast<int8_t>(UploadState::Done))
        FFirmwareFlashed = true;
    FView.RunEnded(end);
}
void TWizardPages::SessionEnded(const TSessionEnd& end) { FView.SessionEnded(end); }
void TWizardPages::AfterRestartHeard(const TAfterRestart& heard) { FView.AfterRestartHeard(heard); }

// Back past page 3 leaves boot mode: the receiver may go back to its station first. When the port
// was released or the receiver restarted, Back from page 5 enters boot mode again on page 3.
void TWizardPages::Button1Click() {
    // Done while page 3 still shows, because page 2 closes the port the hand-back needs.
    if (CurrentPage == 3) HandBackAndListen();
    if (CurrentPage == 5 && FNeedsBootMode)
        CurrentPage = 3;
    else
        CurrentPage -= 1;
    UpdatePage();
}

void TWizardPages::Button2Click() {
    // From page 2 or 4 this starts a run inside UpdatePage, so the handler returns only after that
    // run.
    CurrentPage += 1;
    UpdatePage();
}

void TWizardPages::Button3Click() {
    // During a run this handler is called from within the run's own message processing, so it asks
    // for an end and returns to let the loop unwind.
    if (FBusy) {
        // A wait for the bootloader may last minutes: asked at once, and a yes ends the wait now.
        if (FAwaitingBootloader && StopRunNow) {
            // A yes is remembered, so further presses neither ask nor stop twice; after a no the
            // question can be asked again.
            if (!FStopAsked && AskCancel()) {
                FStopAsked = true;
                StopRunNow();
            }
            return;
        }
        // Also the way taken when no StopRunNow is set.
        FSequence.RequestCancel();
        return;
    }
    if (!FView.AskYesNo("Do you want to quit the program?", "Quit", false)) return;
    // Must come before the window closes, as it may ask a question and needs the port.
    OfferHandBack();
    FView.CloseMainWindow();
}

// These three handlers only refresh Next. They must be raised while page 2 or 4 shows, since
// UpdatePage on page 3 or 5 would start a run.
void TWizardPages::ComboBox1Change() { UpdatePage(); }
void TWizardPages::CheckBox2Click() { UpdatePage(); }
void TWizardPages::CheckBox3Click() { UpdatePage(); }

void TWizardPages::CheckBox1Click() {
    // Does not go through UpdatePage, so the log can be shown or hidden during a run without
    // starting another.
    if (FView.CheckBoxChecked(ShowLog)) {
        FView.SetWindowHeight(HeightWithLog);
        FView.SetLogVisible(true);
    } else {
        FView.SetWindowHeight(HeightWithoutLog);
        FView.SetLogVisible(false);
    }
}
