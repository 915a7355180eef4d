// The wizard's page logic over a recording window, the fake device with a scripted bootloader,
// and the virtual clock: page rules, the procedure loops, cancelling, and the final wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Comport/PortPath.h"
#include "tests/support/AfterRestartText.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/FileText.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"
#include "upgrade/FlashAdvice.h"
#include "upgrade/RunStopped.h"
#include "upgrade/TranscriptFolder.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/ReleaseNotesText.h"
#include "wizard/WindowHostServices.h"
#include "wizard/WizardPages.h"
#include "wizard/WizardTranscript.h"

namespace {

// Drives the wizard by calling its button handlers and checks what reaches the view, the log and
// the scripted receiver. The click that enters page 3 or 5 runs a whole procedure loop and returns
// when that has ended, so a test acts during a run through onMessages, which the virtual host
// calls at each message run. Time passes on the virtual clock, so a 60-second limit costs no real
// minute. The images are short: the firmware has three lines and 51 bytes, the reset two lines and
// 34 bytes, and these line counts reappear in the expected texts.
const std::string FirmwareImage = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
const std::string ResetImage = ":0400100005060708C6\r\n:00000001FF\r\n";
// The fake line stays silent after the restart; the last page says so under the success text.
const std::string NothingHeardLine = NothingHeardText() + ".\n";

class WizardPagesTest : public ::testing::Test {
protected:
    // FormCreate runs last, so the pages start with the image source and the message hook already
    // in place. Tests adjust the bootloader, the view's check boxes and onMessages afterwards,
    // before the click that starts the run they look at.
    void SetUp() override {
        ResetFakeSerial();
        bootloader = std::make_unique<TScriptedBootloader>();
        bootloader->FlashLineDelayMs = 100;
        // Any type other than "HEXFILE" gets the reset image. The block points straight into the
        // constant strings and copies nothing, which holds because they outlive every test; a
        // source that returned a pointer into a local string would leave it dangling.
        pages.ImageSource = [](const char* type) {
            const std::string& image = std::string(type) == "HEXFILE" ? FirmwareImage : ResetImage;
            return TResourceBlock{reinterpret_cast<const uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
        };
        // The host's hook goes through the onMessages member, so a test can set, replace or clear
        // its action at any time. An empty onMessages is allowed and does nothing. There is one
        // action at a time: ClickCancelWhen replaces whatever was set before.
        VirtualHost().OnProcessMessages = [this] {
            if (onMessages) onMessages();
        };
        pages.FormCreate();
    }
    // Clicks Next until the page is reached, and does nothing when the wizard is already there or
    // beyond. The loop has no other end, so a test must not ask for a page that a failed run keeps
    // out of reach: after a failed boot mode, page 3 is the last to ask for.
    void GoToPage(int page) {
        while (pages.CurrentPage < page) pages.Button2Click();
    }
    // Clicks Cancel once, the first time the condition holds while window messages run.
    void ClickCancelWhen(std::function<bool()> condition) {
        // The flag is shared because a std::function may be copied: a plain captured bool would
        // exist once per copy, and Cancel could then be clicked once for each of them.
        auto clicked = std::make_shared<bool>(false);
        onMessages = [this, condition, clicked] {
            if (!*clicked && condition()) {
                *clicked = true;
                // The flag is set before the click, so that message runs started by the click
                // itself, or later ones for which the condition still holds, do not click again.
                pages.Button3Click();
            }
        };
    }
    // Buttons are counted from 1, as in the handlers' names: 1 is Back, 2 is Next (captioned
    // Finish at the end) and 3 is Cancel.
    bool Enabled(int button) { return view.ButtonEnabled[button]; }

    TVirtualHostScope host;
    TRecordingSink sink;
    TRecordingView view;
    // Members are built from top to bottom: the view must stand above the pages that are given it,
    // and the pages above sequence, which is bound to what they return. Swapping these lines would
    // use an object before it is built.
    TWizardPages pages{view};
    const TUpgradeSequence& sequence = pages.Sequence();
    std::unique_ptr<TScriptedBootloader> bootloader;
    std::function<void()> onMessages;
};

TEST_F(WizardPagesTest, StartsOnPageOneWithPanelsInPlace) {
    EXPECT_EQ(pages.CurrentPage, 1);
    // Panels are numbered like the pages, 1 to 5. All five sit at the same place, so showing a
    // page means making its panel the one visible panel; page 6 has none.
    for (int panel = 1; panel <= 5; ++panel) {
        EXPECT_EQ(view.PanelPlace[panel], std::make_pair(152, 40));
        EXPECT_EQ(view.PanelVisible[panel], panel == 1);
    }
    EXPECT_FALSE(Enabled(1));
    EXPECT_TRUE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    // The handler is called although Back is disabled, which shows that the lower limit lies in
    // the page logic and does not hang on the button's state.
    pages.Button1Click();
    EXPECT_EQ(pages.CurrentPage, 1) << "Back never goes below page 1";
}

TEST_F(WizardPagesTest, PageNumbersOutsideTheRangeAreBroughtBack) {
    pages.CurrentPage = -7;
    pages.UpdatePage();
    EXPECT_EQ(pages.CurrentPage, 1);
    // Too high a number lands on 6, the page behind Finish: it shows no panel and asks the window
    // to close. The -7 before it came back to 1 without a close request, so the count is exactly
    // 1.
    pages.CurrentPage = 40;
    pages.UpdatePage();
    EXPECT_EQ(pages.CurrentPage, 6);
    EXPECT_EQ(view.CloseRequests, 1);
    for (int panel = 1; panel <= 5; ++panel) EXPECT_FALSE(view.PanelVisible[panel]);
}

TEST_F(WizardPagesTest, PageTwoNextFollowsThePortText) {
    view.Port = "";
    GoToPage(2);
    EXPECT_FALSE(Enabled(2));
    // A single blank counts as a port name: the text is not trimmed, and Next is disabled for the
    // empty string alone. The last round goes back to empty, to show that the button is also
    // disabled again and not just enabled once.
    for (const std::string& text : {std::string("t"), std::string(" "), std::string("")}) {
        view.Port = text;
        pages.ComboBox1Change();
        EXPECT_EQ(Enabled(2), !text.empty()) << "'" << text << "'";
    }
}

TEST_F(WizardPagesTest, PageFourNextFollowsTheActions) {
    GoToPage(4);
    ASSERT_EQ(pages.CurrentPage, 4);
    const struct {
        bool firmware, reset, next;
    } cases[] = {{true, true, true}, {false, true, true}, {true, false, true}, {false, false, false}};
    // Both boxes are set before either handler is called, and both handlers must reach the same
    // result, so each has to look at both boxes and not at its own alone. Next needs at least one
    // action: with neither chosen there is nothing to run.
    for (const auto& c : cases) {
        view.Checked[2] = c.firmware;
        view.Checked[3] = c.reset;
        pages.CheckBox2Click();
        EXPECT_EQ(Enabled(2), c.next);
        pages.CheckBox3Click();
        EXPECT_EQ(Enabled(2), c.next);
    }
}

TEST_F(WizardPagesTest, CancelWithoutALoopAsksToQuit) {
    GoToPage(4);
    // No AnswerYes is set yet, and the view then answers No: the question is recorded, but the
    // page stays and no close is requested. Other tests rely on the same default when they leave a
    // question unanswered.
    pages.Button3Click();
    EXPECT_EQ(view.Questions, std::vector<std::string>{"Quit: Do you want to quit the program?"});
    EXPECT_EQ(view.CloseRequests, 0);
    EXPECT_EQ(pages.CurrentPage, 4);
    view.AnswerYes = [](const std::string&) { return true; };
    pages.Button3Click();
    EXPECT_EQ(view.CloseRequests, 1);
}

TEST_F(WizardPagesTest, BootModeLoopEstablishesAndEnablesNext) {
    GoToPage(3);
    EXPECT_EQ(sequence.BootEntry().State, BootState::Established);
    EXPECT_FALSE(pages.Busy());
    EXPECT_TRUE(Enabled(1));
    EXPECT_TRUE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    // The port stays open after the run because the uploads that follow use the same line.
    EXPECT_TRUE(sequence.Line().CommPort.IsOpen());
}

TEST_F(WizardPagesTest, BootModeFailureEnablesOnlyBack) {
    // Silence from the bootloader makes the run end by its time limit. Next stays disabled, since
    // an upload without boot mode has no receiver to talk to, and no restart is offered, as the
    // empty list of questions shows.
    bootloader->AnswerPolls = false;
    GoToPage(3);
    EXPECT_EQ(sequence.BootEntry().State, BootState::Failed);
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(view.Questions.empty());
    EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to establishing communication to bootloader");
}

TEST_F(WizardPagesTest, BackToPageTwoClosesThePortAndSaysSo) {
    GoToPage(3);
    pages.Button1Click();
    EXPECT_FALSE(sequence.Line().CommPort.IsOpen());
    EXPECT_EQ(sink.LogLines.back(), "Closing COM-port " + PortPathFor("COM3"));
    // The count is taken after the closing line. The next two clicks go to page 1 and back to page
    // 2 with the port already closed, so a line added by either of them would be a false report of
    // a closing.
    const size_t lines = sink.LogLines.size();
    pages.Button1Click();
    pages.Button2Click();
    EXPECT_EQ(sink.LogLines.size(), lines) << "a closed port is closed silently";
}

TEST_F(WizardPagesTest, CancelInTheBootLoopAnsweredNoGoesOn) {
    bootloader->AnswerPolls = false;
    // Waits until a second of polling has passed, so the click falls in the middle of the run. The
    // state is checked as well, because the question has to come while the bootloader is still
    // silent.
    ClickCancelWhen([this] {
        return SecondsSince(sequence.BootEntry().StartTime) > 1.0L && sequence.BootEntry().State == BootState::Poll;
    });
    // The answer No also makes the receiver start to answer. The run can then reach Established
    // only if it really went on polling after the question; had the cancel been taken as a Yes,
    // the state would have stayed at Poll.
    view.AnswerYes = [this](const std::string&) {
        bootloader->AnswerPolls = true;  // the receiver answers from now on
        return false;
    };
    GoToPage(3);
    EXPECT_EQ(view.Questions, std::vector<std::string>{"Cancel: " + CancelQuestionText(TRunPhase::NothingFlashed)});
    EXPECT_EQ(view.YesWasDefault, std::vector<bool>{false});
    EXPECT_EQ(sequence.BootEntry().State, BootState::Established);
    EXPECT_TRUE(Enabled(2));
}

TEST_F(WizardPagesTest, CancelInTheBootLoopAnsweredYesStopsWithThePortOpen) {
    bootloader->AnswerPolls = false;
    ClickCancelWhen([this] { return sequence.BootEntry().State == BootState::Poll; });
    view.AnswerYes = [](const std::string&) { return true; };
    GoToPage(3);
    // A cancelled run keeps the state it was in and does not turn to Failed; CancelConfirmed tells
    // the difference. The clock check below shows that the run ended on the cancel and did not
    // wait for the 60-second limit.
    EXPECT_EQ(sequence.BootEntry().State, BootState::Poll);
    EXPECT_TRUE(pages.CancelConfirmed());
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(sequence.Line().CommPort.IsOpen());
    EXPECT_LT(VirtualHost().Now(), 2000);
}

TEST_F(WizardPagesTest, BackFromPageFourStartsANewBootRunOnTheOpenPort) {
    GoToPage(4);
    const size_t opened =
        std::count(sink.LogLines.begin(), sink.LogLines.end(), "Opening COM-port " + PortPathFor("COM3"));
    // Emptied so that only the second boot run's commands are left. That run needs a single "?",
    // since the receiver answers the first poll, and the number of "Opening" lines must not grow:
    // the open port is used again.
    bootloader->Commands.clear();
    pages.Button1Click();
    EXPECT_EQ(pages.CurrentPage, 3);
    EXPECT_EQ(sequence.BootEntry().State, BootState::Established);
    EXPECT_EQ(bootloader->Commands, std::vector<std::string>{"?"});
    EXPECT_EQ(std::count(sink.LogLines.begin(), sink.LogLines.end(), "Opening COM-port " + PortPathFor("COM3")),
              static_cast<long>(opened));
}

TEST_F(WizardPagesTest, BothActionsRunFirmwareThenResetThenTheFinalWait) {
    GoToPage(5);
    EXPECT_EQ(view.ActionText,
              "Uploading firmware...\nFlashing firmware...\nClearing NVRAM\nErasing, Restarting and "
              "Reconfiguring...\nSuccess!\n" +
                  NothingHeardLine + "\nCompleted! Press Finish to terminate.\n");
    // "R" begins an upload, "C" asks for the count of lines received, "W" writes the flash and "S"
    // restarts. The firmware run is R, C, W; the reset run is R, C without a W, and its S comes
    // last, after both uploads. A restart between the two would take the receiver out of boot mode
    // before the reset.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "W", "R", "C", "S"}));
    // Holds the image uploaded last. As the reset follows the firmware, finding the reset image
    // here confirms the order of the two runs.
    EXPECT_EQ(bootloader->Image, ResetImage);
    EXPECT_FALSE(Enabled(1));
    EXPECT_TRUE(Enabled(2));
    EXPECT_FALSE(Enabled(3));
    EXPECT_EQ(view.ButtonCaption[2], "Finish");
    EXPECT_EQ(view.Progress, 100);
    EXPECT_EQ(view.PercentLabel, "100%");
    EXPECT_FALSE(pages.Busy());
    pages.Button2Click();
    EXPECT_EQ(pages.CurrentPage, 6);
    EXPECT_EQ(view.CloseRequests, 1);
}

TEST_F(WizardPagesTest, FinalWaitRisesFourPercentASecondForTwentyFiveSeconds) {
    // With the firmware left out, the first Done belongs to the reset run, which is the one the
    // final wait follows. With both actions chosen, waitStart would be taken too early, at the
    // firmware's Done.
    view.Checked[2] = false;
    std::vector<std::pair<int32_t, int>> samples;  // (ms into the wait, bar) while the wait runs
    int32_t waitStart = -1;
    onMessages = [&] {
        // Taken once, in the first pass that sees Done, so this pass itself is recorded as sample
        // 0 with the bar still at 100.
        if (sequence.Upload().State == UploadState::Done && waitStart < 0) waitStart = VirtualHost().Now();
        // The listening after the restart follows the wait; it is not part of it.
        if (waitStart >= 0 && !sequence.AfterRestart().Listened)
            samples.push_back({VirtualHost().Now() - waitStart, view.Progress});
    };
    GoToPage(5);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(view.ActionText, "Clearing NVRAM\nErasing, Restarting and Reconfiguring...\nSuccess!\n" +
                                   NothingHeardLine + "\nCompleted! Press Finish to terminate.\n");
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "S"}));
    // The first sample belongs to the upload loop's last pass; the wait begins 20 ms later.
    EXPECT_EQ(samples.front().second, 100) << "the upload itself ended at 100 %";
    EXPECT_EQ(samples[1].second, 0) << "the wait starts from 0 %";
    int previous = 0;
    // Starts at 1 because the bar falls from the upload's 100 to 0 between the first two samples;
    // from there on it may stand still but not go back.
    for (size_t i = 1; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        EXPECT_GE(sample.second, previous);
        previous = sample.second;
    }
    // The last pass lies 24980 ms into the wait, and the wait begins 20 ms after the first sample,
    // which makes 25000 ms. The limits leave room for a few passes less or one more.
    const int32_t waited = samples.back().first - samples.front().first;
    EXPECT_GE(waited, 24900);
    EXPECT_LE(waited, 25020);
    EXPECT_EQ(samples.back().second, 100);
    // Passes fall every 20 ms from the wait's start, 20 ms after the first sample. The bar shows
    // 4 % a second plus the half that rounds, truncated: 0.5 s in, 2.5 gives 2; a pass shows 100
    // only in the last eighth of a second.
    const struct {
        int32_t MsIntoWait;
        int Bar;
    } expected[] = {{0, 0}, {240, 1}, {500, 2}, {1000, 4}, {12500, 50}, {24860, 99}, {24880, 100}, {24980, 100}};
    // Near the end, 24860 ms give 24.86 x 4 = 99.44, plus 0.5 is 99.94, truncated to 99. One pass
    // later, 24880 ms give 99.52 + 0.5 = 100.02, hence 100.
    for (const auto& point : expected) {
        const auto sample = std::find_if(samples.begin() + 1, samples.end(), [&](const auto& s) {
            // Sample times count from the first sample and the table from the start of the wait,
            // one 20 ms pass later: the entry for 0 ms is the sample at 20 ms.
            return s.first - samples.front().first == point.MsIntoWait + 20;
        });
        ASSERT_NE(sample, samples.end()) << "no pass " << point.MsIntoWait << " ms into the wait";
        EXPECT_EQ(sample->second, point.Bar) << point.MsIntoWait << " ms into the wait";
    }
}

TEST_F(WizardPagesTest, OnlyFirmwareRestartsAfterFlashingWithoutAFinalWait) {
    view.Checked[3] = false;
    GoToPage(5);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "W", "S"}));
    EXPECT_EQ(view.ActionText, "Uploading firmware...\nFlashing firmware...\nSuccess!\n" + NothingHeardLine +
                                   "\nCompleted! Press Finish to terminate.\n");
    // No final wait: only the listening after the restart, its whole limit on this silent line.
    EXPECT_EQ(sequence.AfterRestart().ListenedMs, AfterRestartLimitMs);
    // What is left after the listening is taken off covers boot mode, upload and flashing. A final
    // wait of 25 seconds would break this limit of 10 seconds, so the check would notice one that
    // had crept in.
    EXPECT_LT(VirtualHost().Now() - sequence.AfterRestart().ListenedMs, 10000);
    ASSERT_EQ(view.AfterRestarts.size(), 1u) << "the page logic hands the fact to the view";
    EXPECT_EQ(view.AfterRestarts[0].Kind, TAfterRestartKind::Nothing);
}

// The failure is on the page, the receiver is offered back to its station (nothing was flashed), and
// Back then Next run the actions again.
TEST_F(WizardPagesTest, FailedFirmwareRunShowsTheFailureAndBackAndNextRunAgain) {
    // The bootloader reports one line too many: the firmware has three lines and it claims four.
    // The run fails at the count, before "W", so the flash is untouched and a restart with the
    // present firmware can be offered, with Yes as the default. The view answers No here, so no
    // "S" is sent.
    bootloader->CountOffset = 1;
    GoToPage(5);
    EXPECT_EQ(sequence.Upload().State, UploadState::Failed);
    EXPECT_EQ(view.ActionText,
              "Uploading firmware...\nFAILED: Mismatch: uploaded 3 lines; DSP reported 4 lines received\n");
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C"}));
    EXPECT_EQ(view.Questions, std::vector<std::string>{"Restart: Restart the receiver with its present firmware?"});
    EXPECT_EQ(view.YesWasDefault, std::vector<bool>{true});
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    EXPECT_FALSE(pages.Busy());
    EXPECT_EQ(pages.ExitStatus(), 1);
    pages.Button3Click();
    EXPECT_EQ(view.Questions.back(), "Quit: Do you want to quit the program?");
    EXPECT_FALSE(view.YesWasDefault.back());
    bootloader->CountOffset = 0;
    // One Back and one Next are enough: the restart was declined, so the receiver is still in its
    // bootloader and the actions can run again without a new boot run. The exit status then
    // follows the latest run, from 1 to 0.
    pages.Button1Click();
    pages.Button2Click();
    EXPECT_EQ(sequence.Upload().State, UploadState::Done);
    EXPECT_EQ(pages.ExitStatus(), 0);
}

TEST_F(WizardPagesTest, FailedCountHandedBackSendsTheRestartAndBackEntersBootModeAgain) {
    bootloader->CountOffset = 1;
    view.Checked[3] = false;
    // Yes to the offered restart and No to anything else. The receiver then leaves boot mode, so
    // Back leads to page 3 and not to page 4, where a declined restart leads.
    view.AnswerYes = [](const std::string& text) { return text == HandBackText; };
    // While the receiver is listened to, only Cancel works, and it ends the listening.
    std::vector<std::array<bool, 3>> buttonsWhileListening;
    int32_t listeningFrom = -1;
    int32_t cancelledAt = -1;
    onMessages = [&] {
        // "S" as the last command while the pages are busy marks the listening after the restart.
        // Earlier passes, and those after the run, return here, so the buttons are recorded during
        // the listening alone.
        if (!pages.Busy() || bootloader->Commands.empty() || bootloader->Commands.back() != "S") return;
        if (listeningFrom < 0) listeningFrom = VirtualHost().Now();
        buttonsWhileListening.push_back({Enabled(1), Enabled(2), Enabled(3)});
        // Cancel comes four seconds into the listening, and once, because cancelledAt is set
        // before the click. The time is kept to check below that the listening ended within 100 ms
        // of it and not at its own limit.
        if (cancelledAt < 0 && VirtualHost().Now() >= listeningFrom + 4000) {
            cancelledAt = VirtualHost().Now();
            pages.Button3Click();
        }
    };
    GoToPage(5);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "S"}));
    ASSERT_FALSE(buttonsWhileListening.empty());
    for (const auto& buttons : buttonsWhileListening) EXPECT_EQ(buttons, (std::array<bool, 3>{false, false, true}));
    ASSERT_EQ(view.AfterRestarts.size(), 1u);
    EXPECT_TRUE(view.AfterRestarts[0].CutShort);
    EXPECT_LE(VirtualHost().Now() - cancelledAt, 100) << "Cancel ended the listening at once";
    EXPECT_EQ(view.Questions.size(), 1u) << "no question about the listening";
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_FALSE(pages.Busy());
    bootloader->CountOffset = 0;
    pages.Button1Click();
    EXPECT_EQ(pages.CurrentPage, 3) << "boot mode is entered again";
}

// A settings-reset run that fails, after a flashed firmware or alone, by a count that disagrees
// or by one that never comes: the page shows no success, the receiver is not restarted, the
// final wait does not run, and only Cancel (to quit) is left.
struct TFailedResetCase {
    const char* Name;
    bool Firmware;
    bool CountComes;  // false: no count at all, and the 1000-second limit ends the run
    std::string LastLogLine;
    std::string ActionText;
    std::vector<std::string> Commands;
};

// GoogleTest calls this to print a parameter; without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo(const TFailedResetCase& c, std::ostream* out) { *out << c.Name; }

class FailedResetRun : public WizardPagesTest, public ::testing::WithParamInterface<TFailedResetCase> {};

TEST_P(FailedResetRun, EndsFailedWithoutSuccessRestartOrFinalWait) {
    const TFailedResetCase& c = GetParam();
    view.Checked[2] = c.Firmware;
    // The fault has to hit the reset run. With the firmware chosen the reset is the second upload,
    // so the first must get a right count; alone, the reset is the first. Starting at 1 in both
    // cases would fail the firmware run, and the reset would not be reached.
    bootloader->FirstFaultyUpload = c.Firmware ? 2 : 1;
    bootloader->AnswerCount = c.CountComes;
    bootloader->CountOffset = 1;
    int32_t failedAt = -1;  // the loop's pass that saw the failure
    // Remembers the first pass that saw the failure. The run may end one 20 ms pause later and no
    // more, which rules out both the 25-second final wait and a listening after a restart.
    onMessages = [this, &failedAt] {
        if (sequence.Upload().State == UploadState::Failed && failedAt < 0) failedAt = VirtualHost().Now();
    };
    GoToPage(5);

    EXPECT_EQ(sequence.Upload().State, UploadState::Failed);
    ASSERT_FALSE(sink.LogLines.empty());
    EXPECT_EQ(sink.LogLines.back(), c.LastLogLine);
    EXPECT_EQ(view.ActionText, c.ActionText);
    EXPECT_EQ(bootloader->Commands, c.Commands);
    ASSERT_GE(failedAt, 0);
    EXPECT_EQ(VirtualHost().Now(), failedAt + 20) << "the loop's last pause, then no wait";
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    EXPECT_EQ(view.ButtonCaption[2], "Next");
    EXPECT_FALSE(pages.Busy());
    EXPECT_EQ(pages.CurrentPage, 5);
    // Never offered back to its station: after the firmware the flash was written, and a restart
    // would have the bootloader apply a settings-reset image it holds, perhaps a damaged one.
    EXPECT_TRUE(view.Questions.empty());
    pages.Button3Click();
    EXPECT_EQ(view.Questions.back(), "Quit: Do you want to quit the program?");
}

const std::string FlashedThenClearing = "Uploading firmware...\nFlashing firmware...\nClearing NVRAM\n";
const std::string FailedMismatch = "FAILED: Mismatch: uploaded 2 lines; DSP reported 3 lines received\n";
const std::string FailedTimeout = "FAILED: Timeout while trying to verify number of lines received\n";
// The log gets the bare sentence, the page the same sentence after "FAILED: " and with a line end.
// The numbers follow from the reset image: two lines sent, and CountOffset 1 makes the report
// three.
const std::string Mismatch = "Mismatch: uploaded 2 lines; DSP reported 3 lines received";
const std::string CountTimeout = "Timeout while trying to verify number of lines received";

// The commands stop at the reset's "C" in all four cases: no "S" follows, with a wrong count or
// with none. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BothActionsAndResetAlone, FailedResetRun,
    ::testing::Values(
        TFailedResetCase{"AfterFirmwareCountMismatch",
                         true,
                         true,
                         Mismatch,
                         FlashedThenClearing + FailedMismatch,
                         {"?", "R", "C", "W", "R", "C"}},
        TFailedResetCase{"AfterFirmwareCountTimeout",
                         true,
                         false,
                         CountTimeout,
                         FlashedThenClearing + FailedTimeout,
                         {"?", "R", "C", "W", "R", "C"}},
        TFailedResetCase{
            "AloneCountMismatch", false, true, Mismatch, "Clearing NVRAM\n" + FailedMismatch, {"?", "R", "C"}},
        TFailedResetCase{
            "AloneCountTimeout", false, false, CountTimeout, "Clearing NVRAM\n" + FailedTimeout, {"?", "R", "C"}}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(WizardPagesTest, CancelDuringTheFirmwareRunSkipsTheReset) {
    ClickCancelWhen([this] { return sequence.Upload().State == UploadState::Sending; });
    // Yes to the cancel, No to the restart offered after it. With Yes to both, an "S" would follow
    // the "R" and the way back would lead to page 3 instead of page 4.
    view.AnswerYes = [](const std::string& text) { return text != HandBackText; };
    GoToPage(5);
    EXPECT_EQ(view.ActionText, "Uploading firmware...\nCancelled\n");
    EXPECT_EQ(view.Questions.back(), "Restart: Restart the receiver with its present firmware?");
    EXPECT_EQ(pages.ExitStatus(), 3);
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R"}));
    // Back to page 4 and Next runs the selected actions again from the beginning.
    pages.Button1Click();
    EXPECT_EQ(pages.CurrentPage, 4);
    // Takes the cancelling hook away, so the repeated run goes undisturbed to its end and shows
    // that the earlier request does not carry over into it.
    onMessages = nullptr;
    pages.Button2Click();
    EXPECT_EQ(sequence.Upload().State, UploadState::Done);
    EXPECT_EQ(view.ButtonCaption[2], "Finish");
}

TEST_F(WizardPagesTest, CancelInThePassThatFinishedTheFirmwareRun) {
    // The reset run ends in Done as well, so the state alone is not enough: "Clearing" in the
    // page's text tells that the reset has begun. Without it the click falls in the pass where the
    // firmware has just finished.
    ClickCancelWhen([this] {
        return sequence.Upload().State == UploadState::Done && view.ActionText.find("Clearing") == std::string::npos;
    });
    view.AnswerYes = [](const std::string&) { return true; };
    GoToPage(5);
    // The cancel came too late for the firmware, so the page shows both "Cancelled" and
    // "Success!". It still takes effect on what was to come: the commands end with "W", without
    // the reset's "R" and "C" and without a restart.
    EXPECT_EQ(view.ActionText,
              "Uploading firmware...\nFlashing firmware...\nCancelled\nSuccess!\n\nCompleted! Press Finish to "
              "terminate.\n");
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "W"}));
    EXPECT_FALSE(Enabled(1));
    EXPECT_TRUE(Enabled(2));
    EXPECT_FALSE(Enabled(3));
}

TEST_F(WizardPagesTest, CancelDuringTheFinalWaitChangesNothing) {
    view.Checked[2] = false;
    // The bar also passes 40 while an upload runs, so Done is needed as well. At 4 % a second, 40
    // stands for ten seconds of the wait.
    ClickCancelWhen(
        [this] { return sequence.Upload().State == UploadState::Done && view.Progress == 40; });  // ten seconds in
    view.AnswerYes = [](const std::string&) { return true; };
    GoToPage(5);
    // The run has nothing left to stop, so the click brings no question even though a Yes lies
    // ready, and the bar goes on to 100.
    EXPECT_TRUE(view.Questions.empty());
    EXPECT_EQ(view.Progress, 100);
    EXPECT_EQ(view.ButtonCaption[2], "Finish");
    EXPECT_FALSE(sequence.CancelRequested()) << "never taken up, and gone with the run";
}

TEST_F(WizardPagesTest, DetailedLogSwitchWorksDuringALoop) {
    bootloader->AnswerPolls = false;
    // A boot-mode run that gives up, once untouched as the reference...
    GoToPage(3);
    ASSERT_EQ(sequence.BootEntry().State, BootState::Failed);
    // The clock starts at 0 for the test, so its reading at the end of the first run is that run's
    // duration. The second run is measured from its own start.
    const int32_t referenceDuration = VirtualHost().Now();
    const std::vector<std::string> referenceCommands = bootloader->Commands;
    const std::vector<std::string> referenceLog = sink.LogLines;
    const std::string referenceLabel = view.Label1;
    pages.Button1Click();  // page 2 closes the port, so the next run opens it again

    // ...and once with the log shown 2 s and hidden 4 s into it.
    bootloader->Commands.clear();
    // Cleared after the click that closed the port, so its "Closing" line is gone too and the two
    // logs can be compared from their first line.
    sink.LogLines.clear();
    std::vector<std::pair<int, bool>> shown;  // (window height, log visible) after each click, while busy
    const int32_t start = VirtualHost().Now();
    onMessages = [&] {
        const int32_t into = VirtualHost().Now() - start;
        const bool wanted = into >= 2000 && into < 4000;
        // Acts only when the box differs from what the time calls for, which gives exactly two
        // clicks: one in the first pass at 2000 ms or later, and one at 4000 ms or later. Clicking
        // in every pass would fill the list with repeats.
        if (view.Checked[1] != wanted) {
            view.Checked[1] = wanted;
            pages.CheckBox1Click();
            // Noted only while the pages are busy, so the two entries prove that the window
            // changed during the loop and not after it.
            if (pages.Busy()) shown.push_back({view.WindowHeight, view.LogVisible});
        }
    };
    pages.Button2Click();
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{614, true}, {428, false}}));

    // The loop went on undisturbed: the same run, to the same end, at the same time.
    EXPECT_EQ(sequence.BootEntry().State, BootState::Failed);
    EXPECT_EQ(VirtualHost().Now() - start, referenceDuration);
    EXPECT_EQ(bootloader->Commands, referenceCommands);
    EXPECT_EQ(sink.LogLines, referenceLog);
    EXPECT_EQ(view.Label1, referenceLabel);
    EXPECT_TRUE(view.Questions.empty());
    EXPECT_EQ(pages.CurrentPage, 3);
    EXPECT_FALSE(pages.Busy());
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
}

// The run events: what a front end learns of the runs without reading the session or the texts.

TEST_F(WizardPagesTest, EventsOfACompleteSessionTellEachRunAndWhatWasDone) {
    GoToPage(5);
    EXPECT_EQ(view.Events,
              (std::vector<std::string>{"begin boot-mode", "end boot-mode done", "begin firmware", "end firmware done",
                                        "begin settings-reset", "end settings-reset done", "begin final-wait",
                                        "end final-wait done", "session done"}));
    // One begin for each of boot mode, firmware, reset and final wait, in this order, and the
    // indexes below rely on it. The final wait sends nothing, so its image size is 0.
    ASSERT_EQ(view.Begins.size(), 4u);
    EXPECT_EQ(view.Begins[1].ImageSize, static_cast<int32_t>(FirmwareImage.size()));
    EXPECT_EQ(view.Begins[2].ImageSize, static_cast<int32_t>(ResetImage.size()));
    EXPECT_EQ(view.Begins[3].ImageSize, 0);
    // The boot-mode run begins before the port opens; the uploads at the working rate.
    for (size_t run = 1; run < view.Begins.size(); ++run) EXPECT_EQ(view.Begins[run].Line.BaudRate, 115200u);
    // The end of a run carries its state as a plain number, because boot mode and uploads have
    // different state types. Index 1 is the firmware run, so the number is compared with an
    // UploadState.
    EXPECT_EQ(view.Ends[1].FinalState, static_cast<int8_t>(UploadState::Done));
    const TSessionEnd& done = view.Sessions.at(0);
    EXPECT_TRUE(done.PortOpened && done.BootEstablished && done.FlashCommandSent && done.FirmwareFlashed &&
                done.SettingsReset && done.Restarted);
    EXPECT_EQ(view.Sessions.size(), 1u);
}

// Every step of an upload run tells its bytes; the final wait tells only time.
TEST_F(WizardPagesTest, ProgressEventsCarryTheBytesOfEachImage) {
    // With the firmware alone there is one upload and no final wait, so all progress events belong
    // to one image of 51 bytes. A second run would start its bytes at 0 again and break the rising
    // order checked below.
    view.Checked[3] = false;
    GoToPage(5);
    ASSERT_FALSE(view.Progresses.empty());
    const int32_t total = static_cast<int32_t>(FirmwareImage.size());
    int32_t sent = 0;
    for (const TRunProgress& progress : view.Progresses) {
        EXPECT_EQ(progress.TotalBytes, total);
        EXPECT_GE(progress.BytesSent, sent) << "bytes never go back within a run";
        sent = progress.BytesSent;
    }
    EXPECT_EQ(view.Progresses.back().BytesSent, total);
    EXPECT_EQ(view.Progresses.back().Percent, 100);
    EXPECT_EQ(view.Events.back(), "session done");
    EXPECT_TRUE(view.Sessions.at(0).FirmwareFlashed && view.Sessions.at(0).Restarted);
    EXPECT_FALSE(view.Sessions.at(0).SettingsReset);

    view.Progresses.clear();
    view.Checked[2] = false;
    view.Checked[3] = true;
    // Sets the page directly, as Back is disabled once a session has succeeded. The next click
    // then enters page 5 and runs the reset, followed by the final wait, whose events come last.
    pages.CurrentPage = 4;
    pages.Button2Click();
    ASSERT_FALSE(view.Progresses.empty());
    EXPECT_EQ(view.Progresses.back().TotalBytes, 0) << "the final wait measures time";
    EXPECT_EQ(view.Progresses.back().Percent, 100);
}

// A silent receiver: one polling event per poll, the seconds counting to the limit, the advice
// shown from the first poll past 10 seconds; the end carries what the line carried.
TEST_F(WizardPagesTest, PollingEventsCountToTheLimitAndTellTheAdvice) {
    bootloader->AnswerPolls = false;
    GoToPage(3);
    ASSERT_FALSE(view.Polls.empty());
    int seconds = 0;
    for (const TBootPolling& poll : view.Polls) {
        EXPECT_EQ(poll.LimitSeconds, 60);
        EXPECT_GE(poll.SecondsWaited, seconds);
        seconds = poll.SecondsWaited;
        // Exactly 10 is left unchecked: the seconds are whole numbers, so a poll reported at 10
        // may lie on either side of the moment the advice appears.
        if (poll.SecondsWaited < 10) {
            EXPECT_FALSE(poll.AdviceShown) << poll.SecondsWaited;
        }
        if (poll.SecondsWaited > 10) {
            EXPECT_TRUE(poll.AdviceShown) << poll.SecondsWaited;
        }
    }
    EXPECT_EQ(view.Polls.front().SecondsWaited, 0);
    EXPECT_EQ(view.Polls.back().SecondsWaited, 60);
    EXPECT_EQ(view.Events, (std::vector<std::string>{"begin boot-mode", "end boot-mode failed", "session failed"}));
    EXPECT_EQ(view.Ends.at(0).FinalState, static_cast<int8_t>(BootState::Failed));
    const TBootModeEnd& end = view.BootEnds.at(0);
    // The port was opened in this run and is still open after the time limit. The two flags differ
    // in other cases: a port that fails later was opened but is no longer open.
    EXPECT_TRUE(end.PortOpened && end.PortOpen);
    EXPECT_FALSE(end.BootEstablished);
    EXPECT_EQ(end.PortPath, sequence.Line().PortPath);
    EXPECT_EQ(end.LineHeard.Kind, TLineHeardKind::Nothing);
    EXPECT_TRUE(view.Sessions.at(0).PortOpened);
    EXPECT_FALSE(view.Sessions.at(0).BootEstablished);
}

TEST_F(WizardPagesTest, APortThatDoesNotOpenEndsTheSessionWithItsError) {
    FakeSerial().FailingOps = {"open"};
    // The system's error number set here must come out unchanged in the boot-mode end, so a front
    // end can tell why the opening failed. No poll may be reported, since there is no line to poll
    // on.
    FakeSerial().FailureErrno = 2;
    GoToPage(3);
    EXPECT_EQ(view.Events, (std::vector<std::string>{"begin boot-mode", "end boot-mode failed", "session failed"}));
    const TBootModeEnd& end = view.BootEnds.at(0);
    EXPECT_FALSE(end.PortOpened || end.PortOpen);
    EXPECT_EQ(end.OpenSystemError, 2u);
    EXPECT_TRUE(view.Polls.empty());
    EXPECT_FALSE(view.Sessions.at(0).PortOpened);
}

// A cancel wins over the run's own end, also when it came in the pass that finished the run.
TEST_F(WizardPagesTest, CancelledRunsAndSessionsSaySo) {
    ClickCancelWhen([this] {
        return sequence.Upload().State == UploadState::Done && view.ActionText.find("Clearing") == std::string::npos;
    });
    view.AnswerYes = [](const std::string&) { return true; };
    GoToPage(5);
    EXPECT_EQ(view.Events.back(), "session cancelled");
    EXPECT_EQ(view.Events[view.Events.size() - 2], "end firmware cancelled");
    // The event says cancelled while the state stays Done: the first is how the run is to be
    // reported, the second how far it came. A front end that looked at the state alone would
    // report a success.
    EXPECT_EQ(view.Ends.back().FinalState, static_cast<int8_t>(UploadState::Done));
    const TSessionEnd& end = view.Sessions.at(0);
    EXPECT_TRUE(end.FlashCommandSent && end.FirmwareFlashed);
    EXPECT_FALSE(end.SettingsReset || end.Restarted);
}

// A port failure thrown by a step still ends the run and the session, as failed, before it goes on.
TEST_F(WizardPagesTest, APortFailureEndsTheRunAndTheSessionBeforeItGoesOn) {
    GoToPage(4);
    auto writes = std::make_shared<int>(0);
    FakeSerial().OnWrite = [writes](const std::string&) {
        // The counter starts after boot mode, so the second write of the upload page's run
        // switches the failures on. From then on neither writing nor reading works, the flash
        // command is not sent, and the session still keeps that boot mode had been reached.
        if (++*writes == 2) FakeSerial().FailingOps = {"write", "read"};
    };
    pages.Button2Click();
    ASSERT_GE(view.Events.size(), 2u);
    EXPECT_EQ(view.Events[view.Events.size() - 2], "end firmware failed");
    EXPECT_EQ(view.Events.back(), "session failed");
    EXPECT_TRUE(view.Sessions.back().BootEstablished);
    EXPECT_FALSE(view.Sessions.back().FlashCommandSent);
}

TEST_F(WizardPagesTest, PortErrorInAStepLeavesTheWindowUsable) {
    GoToPage(4);
    auto writes = std::make_shared<int>(0);
    FakeSerial().OnWrite = [writes](const std::string&) {
        if (++*writes == 2) FakeSerial().FailingOps = {"write", "read"};
    };
    pages.Button2Click();
    EXPECT_FALSE(pages.Busy());
    EXPECT_TRUE(Enabled(1));
    EXPECT_NE(view.ActionText.find("FAILED: Port " + PortPathFor("COM3") + " failed while "), std::string::npos)
        << view.ActionText;
    EXPECT_FALSE(sequence.Line().CommPort.IsOpen()) << "the port is released";
    EXPECT_EQ(pages.ExitStatus(), 1);
    // The line works again before the next attempt. The hook is still in place, but its counter is
    // past 2 and the comparison holds once, so it arms no second failure.
    FakeSerial().FailingOps.clear();
    pages.Button1Click();
    EXPECT_EQ(pages.CurrentPage, 3) << "boot mode is entered again";
    EXPECT_TRUE(sequence.Line().CommPort.IsOpen()) << "on the port opened anew";
}

// Cancel pressed during a wait whose next read fails (a pulled cable): the failure ends the run, and
// the request dies with it. The next run asks nothing, since nobody pressed Cancel in it.
TEST_F(WizardPagesTest, PortErrorAfterCancelLeavesNoRequestForTheNextRun) {
    bootloader->AnswerPolls = false;
    // The first message run after a poll's "?" is inside that poll's wait.
    auto polled = std::make_shared<bool>(false);
    auto pulled = std::make_shared<bool>(false);
    // The hook in place so far is kept and called from the new one. Dropping it would cut off
    // whatever reacts to the bytes, and the second attempt at the end could not reach Established.
    const auto answer = FakeSerial().OnWrite;
    FakeSerial().OnWrite = [answer, polled](const std::string& bytes) {
        if (bytes == "?\r\n") *polled = true;
        answer(bytes);
    };
    onMessages = [this, polled, pulled] {
        if (*pulled || !*polled) return;
        *pulled = true;
        // Click first, then the failure: the request is made while the line still works, and the
        // next read breaks the wait before the request is taken up. That leaves it pending at the
        // moment the run dies.
        pages.Button3Click();
        FakeSerial().FailingOps = {"read"};
    };
    GoToPage(2);
    pages.Button2Click();
    EXPECT_FALSE(view.BootEnding.empty());
    ASSERT_TRUE(*pulled);
    // A request left standing here would make the next run put the cancel question in its first
    // pass, which the empty list of questions at the end also rules out.
    EXPECT_FALSE(sequence.CancelRequested());

    FakeSerial().FailingOps.clear();
    bootloader->AnswerPolls = true;
    pages.Button1Click();
    pages.Button2Click();
    EXPECT_EQ(sequence.BootEntry().State, BootState::Established);
    EXPECT_TRUE(view.Questions.empty());
}

// A silent line: page 3 says the attempt ended and what the line carried, in place of the advice.
TEST_F(WizardPagesTest, BootModeTimeOutSaysWhatTheLineCarried) {
    bootloader->AnswerPolls = false;
    GoToPage(3);
    EXPECT_EQ(view.BootEnding,
              "The attempt to enter boot mode ended: the bootloader did not answer. The line carried nothing at "
              "all: check the cable, power and port.");
    EXPECT_FALSE(view.Memo4);
    EXPECT_EQ(pages.ExitStatus(), 1);
    bootloader->AnswerPolls = true;
    pages.Button1Click();
    pages.Button2Click();
    EXPECT_TRUE(view.BootEnding.empty()) << "a new attempt brings the advice back, hidden";
    // Across these tests the status is 0 after finished uploads, 1 after a failure, and 3 when the
    // work was cancelled or, as here, boot mode was reached but nothing uploaded.
    EXPECT_EQ(pages.ExitStatus(), 3) << "boot mode but no upload";
}

// Cancel in a wait for the bootloader: asked at once, with what the receiver is left with; a yes
// ends the wait at the next message run.
struct TWaitCancelCase {
    const char* Name;
    TUploadAwait Awaited;
    TRunPhase Phase;
    std::vector<std::string> Commands;
    std::string ActionText;
};

void PrintTo(const TWaitCancelCase& c, std::ostream* out) { *out << c.Name; }

class CancelInAWait : public WizardPagesTest, public ::testing::WithParamInterface<TWaitCancelCase> {};

TEST_P(CancelInAWait, AsksAtOnceAndEndsTheWaitNow) {
    const TWaitCancelCase& c = GetParam();
    view.Checked[3] = false;
    // Long enough that the wait cannot end by itself near the question. If the cancel were looked
    // at only after the reply, the check for 100 ms below would fail by minutes.
    bootloader->FlashLineDelayMs = 600000;  // ten minutes for the flash's first status line
    bool stop = false;
    // A confirmed cancel calls this while the wait is still on the stack. It can only leave a
    // note; the next message run finds it and throws TRunStopped, which unwinds the wait.
    pages.StopRunNow = [&stop] { stop = true; };
    int32_t askedAt = -1;
    TUploadAwait seen = TUploadAwait::Nothing;
    auto clicked = std::make_shared<bool>(false);
    onMessages = [&, clicked] {
        if (stop) {
            // Taken back before the throw, so that one confirmed cancel throws once. Otherwise the
            // message runs that follow, while the page is tidied up, would throw as well.
            stop = false;
            throw TRunStopped();
        }
        if (*clicked || seen != c.Awaited) return;
        *clicked = true;
        askedAt = VirtualHost().Now();
        pages.Button3Click();
    };
    // Tells the message hook which reply the run is waiting for, so the click falls inside exactly
    // the wait the case names and not in the upload before it.
    view.ReplyAwaitedHook = [&seen](const TReplyAwaited& awaited) { seen = awaited.Awaited; };
    view.AnswerYes = [](const std::string& text) { return text != HandBackText; };
    GoToPage(5);
    ASSERT_GE(askedAt, 0);
    EXPECT_EQ(view.Questions.at(0), "Cancel: " + CancelQuestionText(c.Phase));
    EXPECT_LE(VirtualHost().Now() - askedAt, 100) << "the wait ended at once";
    EXPECT_EQ(bootloader->Commands, c.Commands);
    EXPECT_EQ(view.ActionText, c.ActionText);
    EXPECT_EQ(pages.ExitStatus(), 3);
}

INSTANTIATE_TEST_SUITE_P(AnswersAndFlash, CancelInAWait,
                         ::testing::Values(TWaitCancelCase{
                             "FlashStatus",
                             TUploadAwait::FlashStatus,
                             TRunPhase::FlashWritten,
                             {"?", "R", "C", "W"},
                             "Uploading firmware...\nFlashing firmware...\nCancelled\n" + FlashMayGoOnText() + "\n"}),
                         [](const auto& param) { return std::string(param.param.Name); });

// A single line break inside a paragraph becomes one blank, and the indent of a continued item
// goes with it. Breaks stay at empty lines, before an item that begins with "- ", and at the end.
// A bare "\n" is joined like "\r\n", and text without a final break gets none.
TEST(ReleaseNotesText, ParagraphsAndItemsBecomeOneLineEach) {
    EXPECT_EQ(
        UnwrappedReleaseNotes("READ THIS. KEEP\r\nIT ON.\r\n\r\nChanges\r\n- One item\r\n  goes on.\r\n- Two\r\n"),
        "READ THIS. KEEP IT ON.\r\n\r\nChanges\r\n- One item goes on.\r\n- Two\r\n");
    EXPECT_EQ(UnwrappedReleaseNotes("a\nb"), "a b");
    EXPECT_EQ(UnwrappedReleaseNotes(""), "");
}

// The device takes the lines only as fast as a 115200-baud line carries them, after a 4 KB queue:
// a Cancel clicked while the lines wait for the line is asked about within a tenth of a second.
TEST_F(WizardPagesTest, CancelDuringAnUploadAtLineRateIsAskedAtOnce) {
    std::string longImage;
    // A line has 43 characters and two for its end, 45 bytes, so 2000 lines make 90000 bytes. At
    // 12 bytes a millisecond that takes about 7.5 seconds, far more than the 4096-byte queue can
    // hide.
    for (int line = 0; line < 2000; ++line) longImage += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    longImage += ":00000001FF\r\n";
    pages.ImageSource = [&longImage](const char*) {
        return TResourceBlock{reinterpret_cast<const uint8_t*>(longImage.data()),
                              static_cast<int32_t>(longImage.size())};
    };
    view.Checked[3] = false;
    FakeSerial().TransmitRoom = 4096;
    FakeSerial().TransmitBytesPerMs = 12;
    int32_t clickedAt = -1;
    int32_t askedAt = -1;
    ClickCancelWhen([this, &clickedAt] {
        // By then 510 lines of 45 bytes, 22950 in all, have been handed over, several times the
        // queue's size. The sender is therefore held back by the line when the click comes, which
        // is the situation to test.
        if (sequence.Upload().State != UploadState::Sending || sequence.Upload().LinesSent < 510)
            return false;  // in the middle of a step
        clickedAt = VirtualHost().Now();
        return true;
    });
    view.AnswerYes = [&askedAt](const std::string&) {
        askedAt = VirtualHost().Now();
        return true;
    };
    GoToPage(5);
    ASSERT_GE(clickedAt, 0);
    ASSERT_GE(askedAt, 0);
    EXPECT_LE(askedAt - clickedAt, 100);
    EXPECT_EQ(view.ActionText, "Uploading firmware...\nCancelled\n");
}

// The wizard's support transcript: every run of a session in one file of the user's folder, the
// window's log and status besides; the page's last words name the file.
class WizardTranscriptTest : public WizardPagesTest {
protected:
    void SetUp() override {
        // Named after the running test, so tests run side by side do not share a folder. It is
        // removed before the test as well as after it, since files left by a run that broke off
        // would be found among the new ones.
        folder = std::filesystem::path(::testing::TempDir()) /
                 (std::string("kavrin-wizard-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        WizardPagesTest::SetUp();
    }
    void TearDown() override {
        // The transcript belongs to the test body and is gone by now. Reports must go to the sink
        // again before anything else is torn down, or they would reach a destroyed object.
        SetReportSink(&sink);
        std::filesystem::remove_all(folder);
    }
    // Records to a transcript in `where`, as a windowed front end does.
    std::unique_ptr<TWizardTranscript> Record(const std::filesystem::path& where) {
        // The caller owns the transcript, while the report sink and the pages get bare pointers to
        // it. It has to be kept in a variable for as long as the pages run; ignoring the returned
        // pointer would destroy it at once.
        auto transcript = std::make_unique<TWizardTranscript>(sink, where.string());
        SetReportSink(transcript.get());
        pages.SetTranscript(transcript.get());
        return transcript;
    }
    std::vector<std::string> Kinds(const std::string& path) {
        std::vector<std::string> kinds;
        std::ifstream in(path, std::ios::binary);
        // A line's time and the blank after it fill the first 25 characters, so the kind starts at
        // 25 and reaches to the next blank: "start", "log" or "exit". A line shorter than 25
        // characters would make substr throw and so fail the test.
        for (std::string line; std::getline(in, line);) kinds.push_back(line.substr(25, line.find(' ', 25) - 25));
        return kinds;
    }

    std::filesystem::path folder;
};

TEST_F(WizardTranscriptTest, AFailedRunAndItsRepeatAreInOneFileThatThePageNames) {
    auto transcript = Record(folder);
    bootloader->CountOffset = 1;
    view.Checked[3] = false;
    GoToPage(5);
    // The path is known once a run has begun. It is copied here and used after the repeat as well,
    // which would go unnoticed into another file if each run opened its own.
    const std::string path = transcript->Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_TRUE(IsTranscriptFileName(std::filesystem::path(path).filename().string()));
    EXPECT_EQ(view.ActionText,
              "Uploading firmware...\nFAILED: Mismatch: uploaded 3 lines; DSP reported 4 lines "
              "received\n\nThis session is recorded in " +
                  path + "\n");
    bootloader->CountOffset = 0;
    pages.Button1Click();
    pages.Button2Click();
    ASSERT_EQ(sequence.Upload().State, UploadState::Done);
    // Writes the closing "exit" line, so it comes before the file is read. The status is that of
    // the repeat, hence the file ends in "0" although the first run had failed.
    transcript->ProgramEnds(pages.ExitStatus());

    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("20", 0), 0u) << "every line begins with its time";
    EXPECT_NE(text.find(" start   kavrin-upgrade "), std::string::npos) << text;
    EXPECT_NE(text.find(" port    COM3 (" + PortPathFor("COM3") + ")\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" log     Opening COM-port " + PortPathFor("COM3") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" reason  count-differs\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" result  FAILED: Mismatch: uploaded 3 lines; DSP reported 4 lines received\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" action  Success!\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" result  Success\n"), std::string::npos) << text;
    const std::vector<std::string> kinds = Kinds(path);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "start");
    EXPECT_EQ(kinds.back(), "exit");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "start"), 1) << "one file for the session";
    EXPECT_EQ(text.substr(text.size() - 2), "0\n");
    // The repeat's page text also ends with the path and a line end: the comparison starts at size
    // minus path length minus 1, the 1 being that line end.
    EXPECT_EQ(view.ActionText.substr(view.ActionText.size() - path.size() - 1), path + "\n");
    // The window saw every line as before.
    EXPECT_NE(sink.Log.find("Flash succesful!\r\n"), std::string::npos);
}

TEST_F(WizardTranscriptTest, BootModeNotReachedNamesTheFileBesideWhatTheLineCarried) {
    auto transcript = Record(folder);
    bootloader->AnswerPolls = false;
    GoToPage(3);
    ASSERT_EQ(sequence.BootEntry().State, BootState::Failed);
    ASSERT_FALSE(transcript->Path().empty());
    EXPECT_NE(view.BootEnding.find("\n\nThis session is recorded in " + transcript->Path()), std::string::npos)
        << view.BootEnding;
    // Read while the transcript is still open and without ProgramEnds: the lines must reach the
    // file as they come, so that a program that breaks off still leaves its record.
    const std::string text = ReadFile(transcript->Path());
    EXPECT_NE(text.find(" notice  "), std::string::npos) << "the page's diagnosis is kept: " << text;
    EXPECT_NE(text.find(" reason  no-greeting\n"), std::string::npos) << text;
}

// A run that the window's close unwinds still ends in the transcript.
TEST_F(WizardTranscriptTest, ARunEndedByClosingTheWindowIsRecordedAsCancelled) {
    auto transcript = Record(folder);
    bootloader->AnswerPolls = false;
    onMessages = [this] {
        // Stands in for the close from the title bar. At 3000 ms the boot run is still polling,
        // and the exception passes through the loop and GoToPage to the test.
        if (VirtualHost().Now() >= 3000) throw EWindowClosed();
    };
    EXPECT_THROW(GoToPage(3), EWindowClosed);
    onMessages = nullptr;
    transcript->ProgramEnds(3);
    const std::string text = ReadFile(transcript->Path());
    EXPECT_TRUE(Contains(text, " reason  cancelled\n")) << text;
    EXPECT_TRUE(Contains(text, " result  Cancelled: the window was closed during the run\n")) << text;
    EXPECT_TRUE(Contains(text, " exit    3\n")) << text;
}

// A folder that cannot be written never stops an upgrade; the log says so once.
TEST_F(WizardTranscriptTest, AFolderThatCannotBeWrittenIsSaidOnceAndTheUpgradeGoesOn) {
    std::filesystem::create_directories(folder);
    // A plain file where the folder should be makes creating it fail on any system, without
    // depending on access rights.
    std::ofstream(folder / "in-the-way") << "a file, not a folder\n";
    auto transcript = Record(folder / "in-the-way");
    GoToPage(5);
    pages.Button1Click();
    pages.Button1Click();
    // Runs the procedure again with the same transcript. The message must still be found once in
    // the log, so a failed folder is remembered and not reported anew with each run.
    GoToPage(5);
    EXPECT_EQ(sequence.Upload().State, UploadState::Done);
    EXPECT_EQ(transcript->Path(), "");
    EXPECT_EQ(Occurrences(sink.Log, "The support transcript cannot be kept (cannot make the folder "), 1u) << sink.Log;
    EXPECT_EQ(view.ActionText.find("recorded in"), std::string::npos);
}

TEST_F(WizardTranscriptTest, ASystemThatNamesNoFolderIsSaidOnce) {
    TWizardTranscript transcript(sink, "");
    transcript.RunBegins("COM3", PortPathFor("COM3"));
    // The second begin must add no second message, and the action after it must be accepted
    // without a file to write to.
    transcript.RunBegins("COM3", PortPathFor("COM3"));
    transcript.Action("Uploading firmware...\n");
    EXPECT_EQ(transcript.Path(), "");
    EXPECT_EQ(Occurrences(sink.Log, "The support transcript cannot be kept (no folder for it"), 1u) << sink.Log;
}

}  // namespace
