// Drives kavrin-upgrade.exe as a person would, against a receiver on a COM port, through one
// scenario, taking a screenshot of each page on the way. Prints what it did; exits 0 when every
// check held, 1 with the reason when one failed (a screenshot "failure" shows the moment).
//
// Usage: win32_wizard_driver SCENARIO WIZARD.exe PORT SCREENSHOT-FOLDER
// Scenarios:
//   upgrade-both      both actions to Finish
//   upgrade-firmware  the firmware alone to Finish
//   cancel-upload     Cancel during the firmware upload, answered No, then Yes; then quit
//   hang-up           the receiver hangs up during the upload: the error box, then the window
//                     still takes Back and quits on Cancel
//   close-during-boot the title bar's close while boot mode is being entered, quit answered Yes:
//                     the program ends, not with status 0
//   close-during-upload the title bar's close during the upload, answered No (the upload goes on),
//                     then Yes, and the restart offered answered Yes: the program ends, not with
//                     status 0
//   wrong-count       a count that differs: the FAILED line and the transcript, the receiver kept
//                     in its bootloader, then Back and Next to Finish
//   silent            a receiver that never answers: page 3 says the attempt ended, then quit
//   missing-port      a port that is not there: the cause and the fix on page 3, then quit
//   keyboard          the firmware to Finish with keys alone (Enter, typing, Tab, Space), Escape
//                     during the upload asking to cancel (answered No); the keyboard order of page 4
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "WizardRemote.h"
#include "wizard/CloseDuringRun.h"
#include "wizard/EndingTexts.h"
#include "wizard/FailureText.h"

namespace {

constexpr DWORD BootLimitMs = 90000;
constexpr DWORD UploadLimitMs = 300000;
constexpr DWORD PromptEndMs = 5000;    // a program that is asked to end takes no longer than this
constexpr DWORD ClickLimitMs = 10000;  // a click's effect shows within this

void ExpectPage(TWizardRemote& w, const char* panel, const char* after) {
    w.WaitUntil([&] { return w.Visible(panel); }, ClickLimitMs, std::string(panel) + " " + after);
}

// The wizard shows a page before it sets the page's buttons, and this program reads them from
// another process at any moment in between: a state that a click or a run's end brings is waited
// for, never read once.
void ExpectButtons(TWizardRemote& w, bool back, bool next, bool cancel, const std::string& when) {
    w.WaitUntil(
        [&] { return w.Enabled("Button1") == back && w.Enabled("Button2") == next && w.Enabled("Button3") == cancel; },
        ClickLimitMs,
        std::string("Back ") + (back ? "on" : "off") + ", Next " + (next ? "on" : "off") + ", Cancel " +
            (cancel ? "on" : "off") + " " + when);
}

struct TRun {
    TWizardRemote& Wizard;
    std::string Port;
};

// Page 1 at start, then page 2 with the port typed in, then page 3 until boot mode is established.
void EnterBootMode(TRun& run) {
    TWizardRemote& w = run.Wizard;
    Expect(w.Visible("Panel1") && !w.Visible("Panel2"), "page 1 is not the first page shown");
    Expect(!w.Enabled("Button1") && w.Enabled("Button2") && w.Enabled("Button3"), "page 1: Back, Next, Cancel");
    Expect(!w.Checked("CheckBox1") && !w.Visible("GroupBox3"), "the activity log is shown at start");
    Expect(w.Text("RichEdit3").rfind("PLEASE READ", 0) == 0, "page 1 does not show the release notes");
    w.Screenshot("page1");

    w.Click("Button2");
    ExpectPage(w, "Panel2", "after Next on page 1");
    Expect(w.Text("ComboBox2").empty(), "page 2: the port box is not empty at first");
    ExpectButtons(w, true, false, true, "on page 2 with an empty port box");
    w.Type("ComboBox2", run.Port);
    w.WaitUntil([&] { return w.Enabled("Button2"); }, 5000, "Next to be enabled by the typed port");
    w.Screenshot("page2");

    w.Click("Button2");
    ExpectPage(w, "Panel3", "after Next on page 2");
    w.WaitUntil([&] { return w.Enabled("Button2"); }, BootLimitMs, "boot mode to be established");
    Expect(w.Visible("Memo6") && !w.Visible("Memo5"), "page 3 does not say that boot mode was established");
    w.Screenshot("page3");

    w.Click("Button2");
    ExpectPage(w, "Panel4", "after Next on page 3");
    Expect(w.Checked("CheckBox2") && w.Checked("CheckBox3"), "page 4: both actions are chosen at first");
}

void StartUpload(TRun& run, bool withReset) {
    TWizardRemote& w = run.Wizard;
    if (!withReset) {
        w.Click("CheckBox3");
        w.WaitUntil([&] { return !w.Checked("CheckBox3"); }, ClickLimitMs, "the settings reset to be unchecked");
    }
    w.Screenshot("page4");
    w.Click("Button2");
    ExpectPage(w, "Panel5", "after Next on page 4");
    w.WaitUntil([&] { return w.Percent() >= 1; }, 60000, "the upload's progress");
    Expect(!w.Enabled("Button1") && !w.Enabled("Button2") && w.Enabled("Button3"), "page 5 during the upload");
}

void Upgrade(TRun& run, bool withReset) {
    TWizardRemote& w = run.Wizard;
    EnterBootMode(run);
    // The activity log grows in sight during the firmware-only run, out of sight during the other.
    if (!withReset) {
        w.Click("CheckBox1");
        ExpectPage(w, "GroupBox3", "after Show detailed log");
    }
    StartUpload(run, withReset);
    w.Screenshot("page5-upload");
    w.WaitUntil([&] { return w.Enabled("Button2") && w.Text("Button2") == "Finish"; }, UploadLimitMs,
                "Finish after the upload");
    // The simulated receiver talks again once it has restarted, at its own rate, and the page says
    // so; its last words name the session's transcript in the user's local application data.
    const std::string ending =
        "Success!\nThe receiver is running: NMEA sentences at 115200 baud.\n\nCompleted! Press Finish to "
        "terminate.\n\nThis session is recorded in ";
    const std::string expected = withReset ? "Uploading firmware...\nFlashing firmware...\nClearing NVRAM\n"
                                             "Erasing, Restarting and Reconfiguring...\n" +
                                                 ending
                                           : "Uploading firmware...\nFlashing firmware...\n" + ending;
    const std::string shown = w.Text("RichEdit2");
    const std::string transcriptFolder = "\\AppData\\Local\\KAVRIN\\";
    Expect(shown.rfind(expected, 0) == 0 && shown.find(transcriptFolder, expected.size()) != std::string::npos &&
               shown.size() > 5 && shown.compare(shown.size() - 5, 5, ".log\n") == 0,
           "page 5 shows '" + shown + "'");
    ExpectButtons(w, false, true, false, "on page 5 after success");
    // The firmware run ends at 100 %; the final wait's last pass may come just before its last step.
    Expect(w.Percent() >= (withReset ? 96 : 100), "page 5 after success shows " + w.Text("Label7"));
    w.Screenshot("page5-done");
    if (withReset) {
        w.Click("CheckBox1");
        ExpectPage(w, "GroupBox3", "after Show detailed log");
    }
    Expect(w.Text("RichEdit1").find("Flash succesful!\n") != std::string::npos, "the log lacks the flash");
    w.Screenshot("page5-log");
    w.Click("Button2");
    Expect(w.WaitForExit(PromptEndMs) == 0, "the program did not end well after Finish");
}

// The program's status tells how the last run ended: 1 after a failure, 3 after a cancel.
void Quit(TWizardRemote& w, DWORD expectedStatus) {
    w.Click("Button3");
    w.Answer("Quit", "Do you want to quit the program?", IDYES);
    const DWORD status = w.WaitForExit(PromptEndMs);
    Expect(status == expectedStatus, "after quitting, the program ended with status " + std::to_string(status));
}

void CancelUpload(TRun& run) {
    TWizardRemote& w = run.Wizard;
    EnterBootMode(run);
    StartUpload(run, true);
    w.Click("Button3");
    w.Answer("Cancel", CancelQuestionText(TRunPhase::NothingFlashed), IDNO, "cancel-question");
    const int before = w.Percent();
    w.WaitUntil([&] { return w.Percent() > before; }, 60000, "the upload to go on after No");
    w.Click("Button3");
    w.Answer("Cancel", CancelQuestionText(TRunPhase::NothingFlashed), IDYES);
    w.Answer(HandBackTitle, HandBackText, IDNO, "hand-back-question");
    w.WaitUntil([&] { return w.Text("RichEdit2") == "Uploading firmware...\nCancelled\n"; }, 10000,
                "'Cancelled' after Yes");
    ExpectButtons(w, true, false, true, "on page 5 after a cancel");
    w.Screenshot("page5-cancelled");
    Quit(w, 3);
}

void HangUp(TRun& run) {
    TWizardRemote& w = run.Wizard;
    EnterBootMode(run);
    w.Click("CheckBox3");
    w.WaitUntil([&] { return !w.Checked("CheckBox3"); }, ClickLimitMs, "the settings reset to be unchecked");
    w.Click("Button2");
    w.WaitUntil([&] { return w.Text("RichEdit2").find("FAILED: Port ") != std::string::npos; }, UploadLimitMs,
                "the failed line on page 5");
    const std::string shown = w.Text("RichEdit2");
    Expect(shown.find("Reconnect the receiver and run the upgrade again.") != std::string::npos,
           "page 5 shows '" + shown + "'");
    ExpectButtons(w, true, false, true, "on page 5 after the port failed");
    w.Screenshot("page5-port-failed");
    Quit(w, 1);
}

// From page 1 to page 3 with the port typed in: boot-mode entry begins.
void StartBootModeEntry(TWizardRemote& w, const std::string& port) {
    w.Click("Button2");
    ExpectPage(w, "Panel2", "after Next on page 1");
    w.Type("ComboBox2", port);
    w.WaitUntil([&] { return w.Enabled("Button2"); }, ClickLimitMs, "Next to be enabled by the typed port");
    w.Click("Button2");
}

void CloseDuringBoot(TRun& run) {
    TWizardRemote& w = run.Wizard;
    StartBootModeEntry(w, run.Port);
    w.WaitUntil([&] { return w.Visible("Memo4"); }, 30000, "the reset burst");
    Sleep(1000);  // well into the polling
    w.Screenshot("page3-entering");
    w.CloseFromTitleBar();
    w.Answer(QuitDuringRunTitle, QuitDuringRunQuestionText(TRunPhase::NothingFlashed), IDYES);
    const DWORD answered = GetTickCount();
    const DWORD status = w.WaitForExit(PromptEndMs);
    std::printf("the program ended %lu ms after the quit was confirmed\n", GetTickCount() - answered);
    Expect(status == ExitClosedDuringRun,
           "closed during a run, the program ended with status " + std::to_string(status));
}

void CloseDuringUpload(TRun& run) {
    TWizardRemote& w = run.Wizard;
    EnterBootMode(run);
    StartUpload(run, true);
    w.CloseFromTitleBar();
    w.Answer(QuitDuringRunTitle, QuitDuringRunQuestionText(TRunPhase::NothingFlashed), IDNO, "quit-question");
    const int before = w.Percent();
    w.WaitUntil([&] { return w.Percent() > before; }, 60000, "the upload to go on after No");
    Expect(w.Visible("Panel5") && w.Enabled("Button3") && !w.Enabled("Button2"), "page 5 changed after No");
    w.CloseFromTitleBar();
    w.Answer(QuitDuringRunTitle, QuitDuringRunQuestionText(TRunPhase::NothingFlashed), IDYES);
    // Nothing was written to the flash: once the upload has unwound, the receiver is offered back.
    w.Answer(HandBackTitle, HandBackText, IDYES, "hand-back-question");
    const DWORD status = w.WaitForExit(PromptEndMs);
    Expect(status == ExitClosedDuringRun,
           "closed during a run, the program ended with status " + std::to_string(status));
}

// A count that differs: the FAILED line and the transcript on page 5, the receiver kept in its
// bootloader, then Back and Next run the firmware again to Finish.
void WrongCount(TRun& run) {
    TWizardRemote& w = run.Wizard;
    EnterBootMode(run);
    w.Click("CheckBox3");
    w.WaitUntil([&] { return !w.Checked("CheckBox3"); }, ClickLimitMs, "the settings reset to be unchecked");
    w.Click("Button2");
    w.Answer(HandBackTitle, HandBackText, IDNO, "hand-back-question");
    w.WaitUntil([&] { return w.Text("RichEdit2").find("This session is recorded in ") != std::string::npos; },
                UploadLimitMs, "the failure and the transcript on page 5");
    const std::string shown = w.Text("RichEdit2");
    Expect(shown.rfind("Uploading firmware...\nFAILED: Mismatch: uploaded ", 0) == 0 &&
               shown.find("\\AppData\\Local\\KAVRIN\\") != std::string::npos,
           "page 5 shows '" + shown + "'");
    ExpectButtons(w, true, false, true, "on page 5 after the count differed");
    w.Screenshot("page5-wrong-count");
    w.Click("Button1");
    ExpectPage(w, "Panel4", "after Back on page 5");
    w.Click("Button2");
    w.WaitUntil([&] { return w.Enabled("Button2") && w.Text("Button2") == "Finish"; }, UploadLimitMs,
                "Finish after the second upload");
    w.Screenshot("page5-done");
    w.Click("Button2");
    Expect(w.WaitForExit(PromptEndMs) == 0, "the program did not end well after Finish");
}

// Page 3 after boot-mode entry ended without boot mode: what happened in place of the advice.
void ExpectBootModeEnding(TWizardRemote& w, const std::string& begins, const char* screenshot) {
    w.WaitUntil([&] { return w.Visible("Memo5") && w.Enabled("Button1"); }, BootLimitMs,
                "page 3 to say the attempt ended");
    const std::string shown = w.Text("Memo5");
    Expect(shown.rfind(begins, 0) == 0 && shown.find("This session is recorded in ") != std::string::npos,
           "page 3 shows '" + shown + "'");
    Expect(!w.Visible("Memo4"), "page 3 still shows the power-cycle advice");
    ExpectButtons(w, true, false, true, "on page 3 after the attempt ended");
    w.Screenshot(screenshot);
}

// A receiver that never answers.
void Silent(TRun& run) {
    TWizardRemote& w = run.Wizard;
    StartBootModeEntry(w, run.Port);
    ExpectBootModeEnding(w, "The attempt to enter boot mode ended: the bootloader did not answer. The line carried ",
                         "page3-silent");
    Quit(w, 1);
}

// A port that is not there: the cause and the fix on page 3.
void MissingPort(TRun& run) {
    TWizardRemote& w = run.Wizard;
    StartBootModeEntry(w, "COM97");
    ExpectBootModeEnding(w, "Error opening port \\\\.\\COM97: ", "page3-missing-port");
    Quit(w, 1);
}

void ExpectFocus(TWizardRemote& w, const char* name, const std::string& when) {
    w.WaitUntil([&] { return w.Focused() == name; }, ClickLimitMs,
                std::string("the focus on ") + name + " " + when + " (it is on '" + w.Focused() + "')");
}

void Keyboard(TRun& run) {
    TWizardRemote& w = run.Wizard;
    ExpectFocus(w, "Button2", "on page 1");
    w.Key(VK_RETURN);
    ExpectPage(w, "Panel2", "after Enter on page 1");
    ExpectFocus(w, "ComboBox2", "on page 2");
    w.TypeAtFocus(run.Port);
    w.WaitUntil([&] { return w.Enabled("Button2"); }, ClickLimitMs, "Next to be enabled by the typed port");
    w.Key(VK_RETURN);
    ExpectPage(w, "Panel3", "after Enter on page 2");
    w.WaitUntil([&] { return w.Enabled("Button2"); }, BootLimitMs, "boot mode to be established");
    ExpectFocus(w, "Button2", "after boot mode was established");
    w.Key(VK_RETURN);
    ExpectPage(w, "Panel4", "after Enter on page 3");
    ExpectFocus(w, "CheckBox2", "on page 4");
    // Page 4 in the keyboard order: its actions, then the window's own components, round again.
    std::string order;
    for (int press = 0; press < 6; ++press) {
        w.Key(VK_TAB);
        order += (order.empty() ? "" : " ") + w.Focused();
    }
    Expect(order == "CheckBox3 Button1 Button2 Button3 CheckBox1 CheckBox2", "Tab on page 4 visits " + order);
    // The firmware alone: every moment of its page 5 lies inside the procedure loop, which takes
    // up a cancel request (the settings reset's final wait does not).
    w.Key(VK_TAB);
    ExpectFocus(w, "CheckBox3", "after Tab from the first action");
    w.Key(VK_SPACE);
    w.WaitUntil([&] { return !w.Checked("CheckBox3"); }, ClickLimitMs, "Space to uncheck the settings reset");
    w.Screenshot("page4-focus");
    w.Key(VK_RETURN);
    ExpectPage(w, "Panel5", "after Enter on page 4");
    w.WaitUntil([&] { return w.Percent() >= 1; }, 60000, "the upload's progress");
    w.Key(VK_ESCAPE);
    w.Answer("Cancel", CancelQuestionText(TRunPhase::NothingFlashed), IDNO);
    w.WaitUntil([&] { return w.Enabled("Button2") && w.Text("Button2") == "Finish"; }, UploadLimitMs,
                "Finish after the upload");
    ExpectFocus(w, "Button2", "after the upgrade");
    w.Screenshot("page5-finish-focus");
    w.Key(VK_RETURN);
    Expect(w.WaitForExit(PromptEndMs) == 0, "the program did not end well after Enter on Finish");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SCENARIO WIZARD.exe PORT SCREENSHOT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::map<std::string, void (*)(TRun&)> scenarios = {
        {"upgrade-both", [](TRun& run) { Upgrade(run, true); }},
        {"upgrade-firmware", [](TRun& run) { Upgrade(run, false); }},
        {"cancel-upload", CancelUpload},
        {"hang-up", HangUp},
        {"close-during-boot", CloseDuringBoot},
        {"close-during-upload", CloseDuringUpload},
        {"keyboard", Keyboard},
        {"wrong-count", WrongCount},
        {"silent", Silent},
        {"missing-port", MissingPort},
    };
    const auto scenario = scenarios.find(argv[1]);
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    try {
        TWizardRemote wizard(argv[2], argv[4]);
        std::printf("first page painted %lu ms after the start\n", wizard.StartUpMs());
        TRun run = {wizard, argv[3]};
        try {
            scenario->second(run);
        } catch (...) {
            if (wizard.Running()) wizard.Screenshot("failure");
            throw;
        }
    } catch (const std::exception& failure) {
        std::printf("FAILED: %s\n", failure.what());
        return 1;
    }
    std::printf("%s: passed\n", argv[1]);
    return 0;
}
