// What every windowed front end shares: the guard around event handlers, and the message run that
// ends a procedure loop once the main window was closed from its title bar, leaving the port to be
// released.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Comport/comm.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/EventHandlerGuard.h"
#include "wizard/WindowHostServices.h"
#include "wizard/WizardPages.h"

namespace {

// A windowed host on the virtual clock whose window is closed at the chosen message run.
class TClosingHost final : public TWindowHostServices {
public:
    int32_t ClockMs() override { return VirtualHost().ClockMs(); }
    void Sleep(uint32_t milliseconds) override { VirtualHost().Sleep(milliseconds); }

    long CloseAtRun = -1;
    long Runs = 0;

protected:
    void RunPendingMessages() override {
        if (++Runs == CloseAtRun) StopRunningLoop();
    }
};

TEST(HandlerGuard, TellsHowTheHandlerEnded) {
    struct TCase {
        const char* What;
        std::function<void()> Handler;
        THandlerOutcome Outcome;
    };
    const TCase cases[] = {
        {"returned", [] {}, THandlerOutcome::Done},
        {"window closed", [] { throw EWindowClosed(); }, THandlerOutcome::WindowClosed},
        {"port error", [] { throw ECommError(CommErrorCode::WriteFailed); }, THandlerOutcome::Failed},
        {"other failure", [] { throw std::runtime_error("x"); }, THandlerOutcome::Failed},
        {"not an exception class", [] { throw 7; }, THandlerOutcome::Failed},
    };
    for (const TCase& c : cases) EXPECT_EQ(RunGuarded(c.Handler), c.Outcome) << c.What;
}

TEST(WindowHostServices, MessageRunThrowsOnlyWhileAClosedWindowsLoopUnwinds) {
    TVirtualHostScope scope;
    TClosingHost host;
    EXPECT_NO_THROW(host.ProcessMessages());
    host.StopRunningLoop();
    EXPECT_THROW(host.ProcessMessages(), EWindowClosed);
    EXPECT_THROW(host.ProcessMessages(), EWindowClosed);
    host.LoopStopped();
    EXPECT_NO_THROW(host.ProcessMessages());
}

// The title bar's close while boot mode is being entered (a receiver that never answers): the loop
// ends at its next message run, the handler reports the closed window, and the port, still open,
// is released at the end.
TEST(WindowClosed, DuringTheBootModeLoopEndsItAndReleasesThePort) {
    TVirtualHostScope scope;
    ResetFakeSerial();
    auto bootloader = std::make_unique<TScriptedBootloader>();
    bootloader->AnswerPolls = false;
    TRecordingSink sink;
    TRecordingView view;
    view.Port = "COM7";
    TClosingHost host;
    SetHostServices(&host);
    TWizardPages pages(view);
    pages.FormCreate();
    pages.Button2Click();  // page 2
    host.CloseAtRun = host.Runs + 50;

    EXPECT_EQ(RunGuarded([&] { pages.Button2Click(); }), THandlerOutcome::WindowClosed);
    EXPECT_EQ(host.Runs, host.CloseAtRun);
    EXPECT_FALSE(pages.Busy());
    EXPECT_TRUE(pages.Sequence().Line().CommPort.IsOpen());
    host.LoopStopped();
    pages.ReleasePort();
    EXPECT_FALSE(pages.Sequence().Line().CommPort.IsOpen());
    EXPECT_EQ(sink.LogLines.back(), "Closing COM-port " + pages.Sequence().Line().PortPath);
    SetHostServices(nullptr);
}

}  // namespace
