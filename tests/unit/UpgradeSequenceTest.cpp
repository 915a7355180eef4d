// The upgrade sequence on its own, over the fake device, a scripted bootloader and the virtual
// clock: a job in, the events out, and the typed result with its reason and detail for every way
// a run can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Comport/comm.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ReceiverLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"
#include "upgrade/RunStopped.h"
#include "upgrade/UpgradeSequence.h"

namespace {

// Three record lines. The mismatch case below relies on that number: a CountOffset of -1 gives
// "uploaded 3 lines" against 2 reported.
const std::string JobFirmware = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
const std::string JobSettingsReset = ":0400100005060708C6\r\n:00000001FF\r\n";

// The block points into the string and copies nothing, so the string must outlive each job that
// uses it. The two constants above do; a temporary would not.
TResourceBlock JobBlock(const std::string& image) {
    return {reinterpret_cast<const uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
}

// Holds one job and the fakes it runs against. A test adjusts the job or the scripted bootloader,
// builds a TUpgradeSequence on events, runs it, and compares the result with the events and with
// the commands the bootloader heard.
class UpgradeSequenceTest : public ::testing::Test {
public:
    // Tests that loop over cases call this again for each one. It renews the fake port, the
    // bootloader and the job fields named here, but leaves events, sink, onMessages and
    // job.Retries as they were, so a case that depends on those must reset them itself.
    void SetUp() override {
        ResetFakeSerial();
        bootloader = std::make_unique<TScriptedBootloader>();
        bootloader->FlashLineDelayMs = 100;
        job.PortText = "ttyS3";
        job.FlashFirmware = true;
        job.ResetSettings = false;
        job.Firmware = {JobBlock(JobFirmware), "built-in"};
        job.SettingsReset = {JobBlock(JobSettingsReset), "built-in"};
        // The hook looks up onMessages at each call, so a test can set or replace it after SetUp.
        // The check matters because calling an empty std::function throws.
        VirtualHost().OnProcessMessages = [this] {
            if (onMessages) onMessages();
        };
    }
    // The hook captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override { VirtualHost().OnProcessMessages = nullptr; }
    // Lets a handler start answering polls once the first boot-mode entry has given up. It
    // searches the whole event list, so events left from an earlier run must be cleared first.
    bool BootModeFailed() const {
        return std::find(events.Events.begin(), events.Events.end(), "end boot-mode failed") != events.Events.end();
    }

    // Members are built in this order and destroyed in reverse, so the virtual host scope is
    // entered before the others exist and left after they are gone.
    TVirtualHostScope host;
    TRecordingSink sink;
    TRecordingView events;  // hears the events and stands in for boot-mode entry's page
    std::unique_ptr<TScriptedBootloader> bootloader;
    TUpgradeJob job;
    // Called whenever the code under test lets messages run, which is how a test acts in the
    // middle of a run.
    std::function<void()> onMessages;
};

TEST_F(UpgradeSequenceTest, AJobRunsToSuccessWithEveryFact) {
    job.ResetSettings = true;
    TUpgradeSequence sequence(events, events);
    const TUpgradeResult result = sequence.Run(job);
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(result.Failure.Reason, TFailureReason::None);
    const TSessionEnd& done = result.End;
    EXPECT_TRUE(done.PortOpened && done.BootEstablished && done.FlashCommandSent && done.FirmwareFlashed &&
                done.SettingsReset && done.Restarted);
    // Boot mode is entered once for both images, hence a single "?". Each image has its own "R"
    // and "C", only the firmware is followed by "W", and "S" comes once at the very end.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "W", "R", "C", "S"}));
    // The bootloader holds the image of the latest upload, which shows that the settings reset
    // went out after the firmware.
    EXPECT_EQ(bootloader->Image, JobSettingsReset);
    EXPECT_EQ(events.Events,
              (std::vector<std::string>{"begin boot-mode", "end boot-mode done", "begin firmware", "end firmware done",
                                        "begin settings-reset", "end settings-reset done", "begin final-wait",
                                        "end final-wait done", "session done"}));
    EXPECT_EQ(events.Actions,
              (std::vector<TUpgradeAction>{TUpgradeAction::UploadingFirmware, TUpgradeAction::Flashing,
                                           TUpgradeAction::ClearingSettings, TUpgradeAction::Restarting}));
    EXPECT_TRUE(sequence.Line().CommPort.IsOpen()) << "the caller releases the port";
}

TEST_F(UpgradeSequenceTest, EveryFailureComesBackWithItsReasonAndDetail) {
    const struct {
        const char* Name;
        // Applied after SetUp and before Run, so it can break either the bootloader's script or
        // the job itself.
        std::function<void(UpgradeSequenceTest&)> Fault;
        TFailureReason Reason;
        std::string Text;
        bool FlashCommandSent;
    } cases[] = {
        {"silent bootloader", [](UpgradeSequenceTest& t) { t.bootloader->AnswerPolls = false; },
         TFailureReason::NoGreeting, "Timeout while trying to establishing communication to bootloader", false},
        {"count one short", [](UpgradeSequenceTest& t) { t.bootloader->CountOffset = -1; },
         TFailureReason::CountDiffers, "Mismatch: uploaded 3 lines; DSP reported 2 lines received", false},
        {"no count", [](UpgradeSequenceTest& t) { t.bootloader->AnswerCount = false; }, TFailureReason::NoAnswer,
         "Timeout while trying to verify number of lines received", false},
        {"flash never verified",
         [](UpgradeSequenceTest& t) { t.bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; },
         TFailureReason::FlashFailed, "Time-out while flashing firmware!", true},
        {"no image", [](UpgradeSequenceTest& t) { t.job.Firmware = {}; }, TFailureReason::ImageRefused,
         "No image to upload", false},
        {"nothing chosen", [](UpgradeSequenceTest& t) { t.job.FlashFirmware = false; }, TFailureReason::ImageRefused,
         "Nothing to upload", false},
    };
    for (const auto& c : cases) {
        // Gives each case a fresh bootloader and a whole job again; otherwise the fault of the
        // case before would still be in force.
        SetUp();
        c.Fault(*this);
        TUpgradeSequence sequence(events, events);
        const TUpgradeResult result = sequence.Run(job);
        EXPECT_EQ(result.End.Outcome, TRunOutcome::Failed) << c.Name;
        EXPECT_EQ(result.Failure.Reason, c.Reason) << c.Name;
        EXPECT_EQ(result.Failure.Text, c.Text) << c.Name;
        // Only the case that gets past the count check reaches "W", so it is the only one that
        // expects true here.
        EXPECT_EQ(result.End.FlashCommandSent, c.FlashCommandSent) << c.Name;
        EXPECT_FALSE(result.End.FirmwareFlashed || result.End.Restarted) << c.Name;
        EXPECT_EQ(result.Failure.PortPath, sequence.Line().PortPath) << c.Name;
        if (c.Reason == TFailureReason::CountDiffers) {
            // The job's image has three lines and the bootloader reports one fewer. Both numbers
            // must come back as fields, not only inside the text.
            EXPECT_EQ(result.Failure.LinesSent, 3);
            EXPECT_EQ(result.Failure.LinesReported, 2);
        }
        if (c.Reason == TFailureReason::FlashFailed) {
            // The status is kept without its line end.
            EXPECT_EQ(result.Failure.LastStatus, "-Erasing Flash ROM...Ok");
        }
        if (c.Reason == TFailureReason::NoGreeting) {
            EXPECT_EQ(result.Failure.LineHeard.Kind, TLineHeardKind::Nothing);
        }
    }
}

TEST_F(UpgradeSequenceTest, APortThatDoesNotOpenComesBackWithTheSystemError) {
    FakeSerial().FailingOps = {"open"};
    // The fake reports this errno for the failing open, and the result must carry it unchanged
    // beside the port's own error code.
    FakeSerial().FailureErrno = EACCES;
    TUpgradeSequence sequence(events, events);
    const TUpgradeResult result = sequence.Run(job);
    EXPECT_EQ(result.Failure.Reason, TFailureReason::PortNotOpened);
    EXPECT_EQ(result.Failure.SystemError, static_cast<uint32_t>(EACCES));
    EXPECT_EQ(result.Failure.PortErrorCode, CommErrorCode::OpenFailed);
    EXPECT_FALSE(result.End.PortOpened);
    // Without an open port not even a poll may reach the bootloader.
    EXPECT_TRUE(bootloader->Commands.empty());
}

TEST_F(UpgradeSequenceTest, APortFailureMidRunEndsItAsFailedWithWhatFailed) {
    // Writing starts to fail only after a record line has arrived, so boot mode is already
    // established and the failure falls in the middle of the upload.
    onMessages = [this] {
        if (bootloader->RecordLines >= 1) FakeSerial().FailingOps = {"write"};
    };
    TUpgradeSequence sequence(events, events);
    const TUpgradeResult result = sequence.Run(job);
    EXPECT_EQ(result.End.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(result.Failure.Reason, TFailureReason::PortFailed);
    EXPECT_EQ(result.Failure.PortErrorCode, CommErrorCode::WriteFailed);
    EXPECT_TRUE(result.End.BootEstablished);
    EXPECT_EQ(events.Events.back(), "session failed");
}

// A cancel requested while the loops let messages run is taken up after the step under way; a
// TRunStopped ends a wait for the bootloader at once. Both come back as cancelled.
TEST_F(UpgradeSequenceTest, CancelEndsTheRunAsCancelled) {
    const struct {
        const char* Name;
        bool StopAtOnce;
    } cases[] = {{"requested", false}, {"stopped at once in the flash wait", true}};
    for (const auto& c : cases) {
        SetUp();
        // The script ends before the verifying line, so the flash wait would go on to its limit
        // and nothing but the cancel can end it sooner.
        bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"};
        TUpgradeSequence sequence(events, events);
        const bool stopAtOnce = c.StopAtOnce;
        // The handler refers to this iteration's sequence, so it must be replaced before another
        // sequence runs.
        onMessages = [&sequence, stopAtOnce] {
            // Acting only in the Flashing state puts the cancel after "W", which is why both cases
            // expect FlashCommandSent.
            if (sequence.Upload().State != UploadState::Flashing) return;
            // The exception leaves through the wait that let messages run, and Run must turn it
            // into a result instead of passing it on.
            if (stopAtOnce) throw TRunStopped();
            sequence.RequestCancel();
        };
        const int32_t before = VirtualHost().Now();
        const TUpgradeResult result = sequence.Run(job);
        EXPECT_EQ(result.End.Outcome, TRunOutcome::Cancelled) << c.Name;
        EXPECT_EQ(result.Failure.Reason, TFailureReason::Cancelled) << c.Name;
        EXPECT_TRUE(result.End.FlashCommandSent) << c.Name;
        // In virtual milliseconds: 60000 is one minute, while the flash limit would be 3000000.
        EXPECT_LT(VirtualHost().Now() - before, 60000) << c.Name << ": not after the 3000-second limit";
        EXPECT_EQ(events.Events.back(), "session cancelled") << c.Name;
    }
}

TEST_F(UpgradeSequenceTest, ACancelQuestionAnsweredNoLetsTheRunGoOn) {
    TUpgradeSequence sequence(events, events);
    int asked = 0;
    // Returning false declines the cancel, so the request must be dropped and the upload must
    // carry on.
    sequence.SetCancelQuestion([&asked] {
        ++asked;
        return false;
    });
    onMessages = [&sequence, &asked] {
        // The check on asked keeps later passes in the Sending state from requesting again, so the
        // count below is exactly one.
        if (asked == 0 && sequence.Upload().State == UploadState::Sending) sequence.RequestCancel();
    };
    const TUpgradeResult result = sequence.Run(job);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(result.Succeeded());
}

// Handing the receiver back sends "S" only while nothing was written to its flash.
TEST_F(UpgradeSequenceTest, TheReceiverIsHandedBackOnlyBeforeTheFlashCommand) {
    const struct {
        const char* Name;
        bool StopBeforeFlash;
        bool HandedBack;
    } cases[] = {{"cancelled while sending", true, true}, {"cancelled in the flash wait", false, false}};
    for (const auto& c : cases) {
        SetUp();
        // Without a verifying line the flash wait lasts until the cancel. The case that stops
        // while sending never gets this far.
        bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"};
        TUpgradeSequence sequence(events, events);
        // Sending lies before "W" and Flashing after it, so this one choice decides whether the
        // flash may have been written.
        const UploadState stopIn = c.StopBeforeFlash ? UploadState::Sending : UploadState::Flashing;
        onMessages = [&sequence, stopIn] {
            if (sequence.Upload().State == stopIn) sequence.RequestCancel();
        };
        EXPECT_EQ(sequence.Run(job).End.Outcome, TRunOutcome::Cancelled) << c.Name;
        // Must be asked before HandBack, which changes the answer.
        EXPECT_EQ(sequence.CanHandBack(), c.HandedBack) << c.Name;
        EXPECT_EQ(sequence.HandBack(), c.HandedBack) << c.Name;
        // If the receiver is not handed back, nothing may follow the "W" that was sent before the
        // cancel.
        EXPECT_EQ(bootloader->Commands.back() == "S", c.HandedBack) << c.Name;
        // False in both cases: after a hand-back because it has been done, and after "W" because
        // it was never allowed.
        EXPECT_FALSE(sequence.CanHandBack()) << c.Name << ": once is enough";
    }
}

// After "S" the sequence listens, sends nothing more, tells what it heard as an event and in the
// result, and the upgrade's outcome stays what it was.
TEST_F(UpgradeSequenceTest, AfterTheRestartItListensAndTellsWhatItHeard) {
    const struct {
        const char* Name;
        bool ResetSettings;
        bool Talks;
        TAfterRestartKind Kind;
        // A talking receiver ends the listening at 1500 ms; a silent one lets it run for the whole
        // AfterRestartLimitMs.
        int32_t ListenedMs;
    } cases[] = {
        {"firmware only, the receiver talks", false, true, TAfterRestartKind::Running, 1500},
        {"firmware only, silent", false, false, TAfterRestartKind::Nothing, AfterRestartLimitMs},
        {"after the final wait, the receiver talks", true, true, TAfterRestartKind::Running, 1500},
        {"after the final wait, silent", true, false, TAfterRestartKind::Nothing, AfterRestartLimitMs},
    };
    for (const auto& c : cases) {
        SetUp();
        // SetUp leaves the recorded events alone, and the checks below count AfterRestarts, so
        // each case needs an empty view. The sequence keeps working on the same object.
        events = TRecordingView();
        job.ResetSettings = c.ResetSettings;
        TUpgradeSequence sequence(events, events);
        // The application's first sentence comes 1.5 s into the listening, at its default rate.
        onMessages = [&sequence, &c] {
            // A static local outlives the case, so it would still be true when the next one
            // starts. The line below sets it back during the upload, while Listened is still
            // false.
            static bool scheduled;
            if (!sequence.AfterRestart().Listened) scheduled = false;
            if (c.Talks && sequence.AfterRestart().Listened && !scheduled) {
                scheduled = true;
                // Scheduled once, 1450 ms after the first pass that sees Listened. Without the
                // flag each later pass would schedule another sentence.
                FakeSerial().Arrive(VirtualHost().Now() + 1450, ZdaLine);
            }
        };
        // The lambda is called on the spot, so this number is taken after Run has returned and
        // counts all the writes of the run. Checking it is above zero keeps the call to back()
        // below from reading an empty list.
        const size_t writesBefore = [&] {
            TUpgradeResult result = sequence.Run(job);
            EXPECT_TRUE(result.Succeeded()) << c.Name;
            EXPECT_EQ(result.AfterRestart.Kind, c.Kind) << c.Name;
            EXPECT_TRUE(result.AfterRestart.Listened) << c.Name;
            EXPECT_EQ(result.AfterRestart.ListenedMs, c.ListenedMs) << c.Name;
            if (c.Talks) {
                EXPECT_EQ(result.AfterRestart.Baud, 9600) << c.Name;
                EXPECT_TRUE(result.AfterRestart.Nmea) << c.Name;
            }
            return FakeSerial().Writes.size();
        }();
        ASSERT_GT(writesBefore, 0u);
        // "S" being the last write shows that the listening is passive: no poll or other command
        // follows the restart.
        EXPECT_EQ(FakeSerial().Writes.back().Bytes, "S\r\n") << c.Name << ": nothing after the restart";
        ASSERT_EQ(events.AfterRestarts.size(), 1u) << c.Name;
        EXPECT_EQ(events.AfterRestarts[0].Kind, c.Kind) << c.Name;
        EXPECT_EQ(events.Events.back(), "session done") << c.Name << ": told before the session's end";
        // The listening adds no begin or end event of its own, so the event before "session done"
        // closes the last phase. That is the final wait only if settings were reset.
        EXPECT_EQ(events.Events[events.Events.size() - 2],
                  c.ResetSettings ? "end final-wait done" : "end firmware done")
            << c.Name;
    }
}

TEST_F(UpgradeSequenceTest, NoRestartNoListening) {
    // The wrong count fails the run before "S". With no restart there is nothing to listen for, so
    // neither the result nor the view may report any listening.
    bootloader->CountOffset = -1;
    TUpgradeSequence sequence(events, events);
    const TUpgradeResult result = sequence.Run(job);
    EXPECT_FALSE(result.AfterRestart.Listened);
    EXPECT_TRUE(events.AfterRestarts.empty());
}

// A cancel request while it listens ends only the listening; a port failure there changes nothing
// of the upgrade's outcome either.
TEST_F(UpgradeSequenceTest, ACancelOrAPortFailureWhileListeningLeavesTheOutcome) {
    for (const bool portFails : {false, true}) {
        SetUp();
        TUpgradeSequence sequence(events, events);
        int32_t listeningFrom = -1;
        onMessages = [&] {
            // Until the listening starts the handler does nothing, so the upload and the restart
            // run undisturbed.
            if (!sequence.AfterRestart().Listened) return;
            if (listeningFrom < 0) listeningFrom = VirtualHost().Now();
            // The fault comes two seconds into the listening, measured from the first pass that
            // saw it begin.
            if (VirtualHost().Now() - listeningFrom < 2000) return;
            if (portFails)
                FakeSerial().FailingOps = {"read"};
            else
                sequence.RequestCancel();
        };
        const TUpgradeResult result = sequence.Run(job);
        EXPECT_TRUE(result.Succeeded()) << portFails;
        EXPECT_TRUE(result.AfterRestart.CutShort) << portFails;
        // The request is used up by ending the listening. Left pending, it would make a successful
        // run look cancelled.
        EXPECT_FALSE(sequence.CancelRequested());
        // The fault comes at 2000 ms, which leaves 100 ms for the listening to notice it and stop.
        EXPECT_LT(result.AfterRestart.ListenedMs, 2100) << portFails;
    }
}

// Only a failure with nothing written to the flash is tried again, from boot-mode entry and "R";
// never once "W" went out, nor after a cancel or a port failure.
TEST_F(UpgradeSequenceTest, AFailureIsTriedAgainOnlyWhileTheFlashIsUntouched) {
    const struct {
        const char* Name;
        // Takes the sequence as well as the fixture, because one of the handlers reads its upload
        // state and cancels it.
        std::function<void(UpgradeSequenceTest&, TUpgradeSequence&)> Fault;
        TRunOutcome Outcome;
        int Attempt;
        std::vector<std::string> Commands;
    } cases[] = {
        {"count differs in the first upload",
         [](UpgradeSequenceTest& t, TUpgradeSequence&) {
             // The bootloader reports 4 lines for the 3 sent.
             t.bootloader->CountOffset = 1;
             // Limits the fault to the first upload, so the second attempt gets a true count and
             // goes on to "W" and "S".
             t.bootloader->LastFaultyUpload = 1;
         },
         TRunOutcome::Done,
         2,
         {"?", "R", "C", "?", "R", "C", "W", "S"}},
        {"no answer to C in the first upload",
         [](UpgradeSequenceTest& t, TUpgradeSequence&) {
             t.bootloader->AnswerCount = false;
             t.bootloader->LastFaultyUpload = 1;
         },
         TRunOutcome::Done,
         2,
         {"?", "R", "C", "?", "R", "C", "W", "S"}},
        // Polls go unanswered until the first boot-mode entry has given up.
        {"silent first attempt",
         [](UpgradeSequenceTest& t, TUpgradeSequence&) {
             // Without an answer the first attempt never sends "R". The handler switches the polls
             // back on once the failure event is there, and the second attempt runs through.
             t.bootloader->AnswerPolls = false;
             t.onMessages = [&t] {
                 if (t.BootModeFailed()) t.bootloader->AnswerPolls = true;
             };
         },
         TRunOutcome::Done,
         2,
         {"?", "R", "C", "W", "S"}},
        {"flash never verified",
         [](UpgradeSequenceTest& t, TUpgradeSequence&) { t.bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; },
         TRunOutcome::Failed,
         1,
         {"?", "R", "C", "W"}},
        {"cancelled while sending a miscounted image",
         [](UpgradeSequenceTest& t, TUpgradeSequence& sequence) {
             // The wrong count alone would be retried, as the first case shows. The cancel comes
             // before "C", so an attempt number of 1 proves that the cancel rules out the retry.
             t.bootloader->CountOffset = 1;
             t.onMessages = [&sequence] {
                 if (sequence.Upload().State == UploadState::Sending) sequence.RequestCancel();
             };
         },
         TRunOutcome::Cancelled,
         1,
         {"?", "R"}},
        {"port failed while sending",
         [](UpgradeSequenceTest& t, TUpgradeSequence&) {
             t.onMessages = [&t] {
                 // The flash is still untouched here, so it is the kind of failure, not the stage,
                 // that forbids another attempt.
                 if (t.bootloader->RecordLines >= 1) FakeSerial().FailingOps = {"write"};
             };
         },
         TRunOutcome::Failed,
         1,
         {"?", "R"}},
    };
    for (const auto& c : cases) {
        SetUp();
        // SetUp keeps the old handler, which may refer to the previous case's sequence, by now
        // destroyed. Cases that set no handler of their own need it gone.
        onMessages = nullptr;
        sink.LogLines.clear();
        // BootModeFailed searches this list, so a failure left from an earlier case would switch
        // the polls on at once and no attempt would be silent.
        events.Events.clear();
        // Two retries make three attempts in all, which is the "of 3" in the log line below.
        job.Retries = 2;
        TUpgradeSequence sequence(events, events);
        c.Fault(*this, sequence);
        const TUpgradeResult result = sequence.Run(job);
        EXPECT_EQ(result.End.Outcome, c.Outcome) << c.Name;
        EXPECT_EQ(result.Attempt, c.Attempt) << c.Name;
        // The silent attempt's polls are many; only what follows the greeting is compared.
        std::vector<std::string> heard = bootloader->Commands;
        // std::unique only moves the kept items forward, and erase cuts off the rest. Only
        // neighbouring repeats collapse, so the polls of a silent attempt and of the next one
        // become a single "?".
        heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
        EXPECT_EQ(heard, c.Commands) << c.Name << "\n" << ::testing::PrintToString(sink.LogLines);
        const std::string again = "Trying again, attempt 2 of 3: nothing was written to the receiver's flash";
        // The line is logged once for each new attempt, and the cases that retry succeed on the
        // second, so one is the highest count.
        EXPECT_EQ(std::count(sink.LogLines.begin(), sink.LogLines.end(), again), c.Attempt > 1 ? 1 : 0) << c.Name;
    }
}

TEST_F(UpgradeSequenceTest, RestartEntersBootModeThenSendsTheRestartCommand) {
    TUpgradeSequence sequence(events, events);
    const TUpgradeResult result = sequence.Restart(job.PortText);
    ASSERT_TRUE(result.Succeeded());
    // A restart alone also counts as handing the receiver back, since it sends "S" with the flash
    // untouched.
    EXPECT_TRUE(result.End.Restarted && result.End.HandedBack);
    EXPECT_FALSE(result.End.FlashCommandSent);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "S"}));
    EXPECT_EQ(events.Events.back(), "session done");

    SetUp();
    // The first half left its events here, and BootModeFailed must see only the failure of the run
    // that follows.
    events.Events.clear();
    bootloader->AnswerPolls = false;
    onMessages = [this] {
        if (BootModeFailed()) bootloader->AnswerPolls = true;
    };
    TUpgradeSequence again(events, events);
    // One retry allows two attempts. The first ends unanswered, which makes the handler switch the
    // polls on, and the second reaches "S".
    const TUpgradeResult retried = again.Restart(job.PortText, 1);
    EXPECT_TRUE(retried.Succeeded());
    EXPECT_EQ(retried.Attempt, 2);
    EXPECT_EQ(bootloader->Commands.back(), "S");
}

// A settings-reset image the bootloader holds is taken up on "S": once one was begun, the receiver
// is not handed back.
TEST_F(UpgradeSequenceTest, NoHandBackOnceASettingsResetImageWasBegun) {
    job.FlashFirmware = false;
    job.ResetSettings = true;
    // The count fails after the whole image went out but before any restart, so the bootloader
    // holds a reset image that "S" would put to use. No "W" was sent, so the flash rule alone
    // would still have allowed the hand-back.
    bootloader->CountOffset = 1;
    TUpgradeSequence sequence(events, events);
    EXPECT_EQ(sequence.Run(job).Failure.Reason, TFailureReason::CountDiffers);
    EXPECT_FALSE(sequence.CanHandBack());
    EXPECT_FALSE(sequence.HandBack());
}

}  // namespace
