// What every windowed front end decides alike, toolkit-free: the question before a close while a
// run goes on and the exit status it leaves, the focus when a page shows, and the program's own
// options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/VirtualHost.h"
#include "wizard/CloseDuringRun.h"
#include "wizard/PageFocus.h"
#include "wizard/WindowHostServices.h"
#include "wizard/WizardCommandLine.h"

namespace {

// Checks three rules that need no toolkit, with a host whose message run does nothing and whose
// clock is the virtual one. The close rule is asked through MayClose or told through WindowGone;
// it stops a running loop through the host, which shows in the next ProcessMessages call, and
// keeps an exit status for later. The focus rule is told of a page with PageShown and then tried
// with Place, repeatedly if need be, until the focus has landed. The command-line rule turns the
// arguments into one command.
class TQuietHost final : public TWindowHostServices {
public:
    int32_t ClockMs() override { return VirtualHost().ClockMs(); }
    void Sleep(uint32_t milliseconds) override { VirtualHost().Sleep(milliseconds); }

protected:
    void RunPendingMessages() override {}
};

// A stop asked of the host comes out of ProcessMessages as EWindowClosed. RunPendingMessages is
// empty in this host, so the exception can only stem from the stop itself.
bool LoopStopRequested(TQuietHost& host) {
    try {
        host.ProcessMessages();
        return false;
    } catch (const EWindowClosed&) {
        return true;
    }
}

TEST(CloseDuringRun, AsksOnlyWhileALoopRunsAndEndsTheRunOnYes) {
    const struct {
        const char* What;
        bool Running;
        std::vector<bool> Answers;  // one per close request
        std::vector<bool> Closes;
        int Asked;
        bool LoopStopped;
        int ExitStatus;
    } cases[] = {
        {"no loop runs", false, {true}, {true}, 0, false, 0},
        {"during a loop, No", true, {false}, {false}, 1, false, 0},
        {"during a loop, Yes", true, {true}, {true}, 1, true, ExitClosedDuringRun},
        {"No, then Yes", true, {false, true}, {false, true}, 2, true, ExitClosedDuringRun},
    };
    for (const auto& c : cases) {
        TVirtualHostScope scope;
        TQuietHost host;
        TCloseDuringRun close(host, [&c] { return c.Running; });
        // Counted inside the question's callback, so it tells whether the user was asked at all.
        // In the first case a Yes lies ready but the count stays 0: with no loop running the close
        // goes through unasked.
        int asked = 0;
        for (size_t request = 0; request < c.Answers.size(); ++request) {
            const bool answer = c.Answers[request];
            const bool closes = close.MayClose([&](const std::string& text, const std::string& title) {
                ++asked;
                EXPECT_EQ(title, "Quit");
                EXPECT_EQ(text,
                          "An upgrade is running. If you quit now the receiver stays in its bootloader; run the "
                          "upgrade again to finish it. Quit anyway?");
                return answer;
            });
            EXPECT_EQ(closes, c.Closes[request]) << c.What << ", request " << request + 1;
        }
        EXPECT_EQ(asked, c.Asked) << c.What;
        EXPECT_EQ(LoopStopRequested(host), c.LoopStopped) << c.What;
        EXPECT_EQ(close.ExitStatus(), c.ExitStatus) << c.What;
    }
}

TEST(CloseDuringRun, AWindowGoneDuringARunIsNoSuccess) {
    for (const bool running : {false, true}) {
        TVirtualHostScope scope;
        TQuietHost host;
        TCloseDuringRun close(host, [running] { return running; });
        // There is no window left to keep open, so no question is put; with a loop running the
        // outcome is that of a Yes, a stopped loop and ExitClosedDuringRun.
        close.WindowGone();
        EXPECT_EQ(LoopStopRequested(host), running);
        EXPECT_EQ(close.ExitStatus(), running ? ExitClosedDuringRun : 0);
    }
}

// The events of one page as a front end reports them, and where the focus lands.
TEST(PageFocus, FirstControlElseNextOnceItIsEnabled) {
    struct TState {
        bool PageHasControl = false;
        bool NextEnabled = false;
        std::vector<std::string> Placed;
    } state;
    TPageFocus focus;
    auto place = [&](int showing) {
        focus.Place(
            showing,
            [&](int page) {
                if (state.PageHasControl) state.Placed.push_back("control of page " + std::to_string(page));
                return state.PageHasControl;
            },
            [&] {
                if (state.NextEnabled) state.Placed.push_back("Next");
                return state.NextEnabled;
            });
    };
    // Page 2: its port box.
    state.PageHasControl = true;
    focus.PageShown(2);
    place(2);
    place(2);  // placed once only: the user's own moves stay
    // Page 3: Next is disabled until boot mode is established.
    state.PageHasControl = false;
    focus.PageShown(3);
    place(3);
    state.NextEnabled = true;
    place(3);
    // A page left before its focus was placed places nothing on the next one.
    state.NextEnabled = false;
    focus.PageShown(5);
    place(5);
    state.NextEnabled = true;
    // Page 5 is still waiting for its focus, having no control and a disabled Next. Page 4 was not
    // announced with PageShown, so the Next that is now enabled gets no focus there and the list
    // stays at two entries.
    place(4);
    EXPECT_EQ(state.Placed, (std::vector<std::string>{"control of page 2", "Next"}));
}

// Arguments are compared whole and by case: -V asks for the version while -v opens the window, and
// --helpme is no help option. Help wins even when the version option stands before it.
TEST(WizardCommandLine, HelpAndVersionOnlyTheRestIsTheToolkits) {
    const struct {
        std::vector<std::string> Args;
        TWizardCommand Command;
    } cases[] = {
        {{}, TWizardCommand::OpenWindow},
        {{"--help"}, TWizardCommand::Help},
        {{"-h"}, TWizardCommand::Help},
        {{"--version"}, TWizardCommand::Version},
        {{"-V"}, TWizardCommand::Version},
        {{"-V", "--help"}, TWizardCommand::Help},
        {{"-platform", "offscreen"}, TWizardCommand::OpenWindow},
        {{"-v"}, TWizardCommand::OpenWindow},
        {{"--helpme"}, TWizardCommand::OpenWindow},
    };
    for (const auto& c : cases) EXPECT_EQ(WizardCommand(c.Args), c.Command) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(WizardVersionText().rfind("kavrin-upgrade 2.", 0), 0u) << WizardVersionText();
    const std::string help = WizardHelpText();
    for (const char* part :
         {"Usage: kavrin-upgrade [OPTION]\n", "  -h, --help", "  -V, --version", "kavrin-upgrade-cli"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
