// The command line's run over the fake device, a scripted bootloader and the virtual clock: which
// exit status each outcome gives, what stderr says, and that the port ends closed without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Comport/PortPath.h"
#include "cli/ExitStatus.h"
#include "cli/Options.h"
#include "cli/ReportRelay.h"
#include "cli/UpgradeRun.h"
#include "cli/output/StatusDisplay.h"
#include "cli/output/TerminalOutput.h"
#include "procedures/BootMode.h"
#include "tests/cli/RecordingOutput.h"
#include "tests/support/AfterRestartText.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/FileText.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"
#include "upgrade/UpgradeSequence.h"

namespace {

// Three lines, each ended by CR LF. The count matters to the tests: with CountOffset at -1 the
// scripted bootloader reports 3 - 1 = 2, which gives "uploaded 3 lines; DSP reported 2 lines
// received". Adding or dropping a record here changes those expected texts.
const std::string FirmwareImage = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
// Two lines, so an upload of this image can be told from the firmware by its count as well as by
// its bytes: with CountOffset at 1 the mismatch reads "uploaded 2 lines; DSP reported 3 lines
// received".
const std::string ResetImage = ":0400100005060708C6\r\n:00000001FF\r\n";

const std::string Port = "ttyUSB0";
// Built from Port, so it has to stay below it: namespace-scope objects in one source file are
// initialised in the order they are written. The expected messages are put together from this path
// rather than spelled out, which keeps them right on each platform.
const std::string Path = PortPathFor(Port);
// Must match the log line of the hand-back word for word, since Logged compares whole lines. It
// marks a restart after a failure or a cancel, as opposed to the restart that belongs to a
// finished upgrade.
const std::string HandBackLine = "Restarting the receiver with its present firmware";

// System error numbers as the platform's serial device reports them.
#ifdef _WIN32
constexpr uint32_t NoSuchDevice = 2;  // ERROR_FILE_NOT_FOUND
// On Windows the number for a denied access stands for a port in use, which is why the separate
// "permission denied" case further down is compiled only for the other platforms.
constexpr uint32_t PortInUse = 5;     // ERROR_ACCESS_DENIED
constexpr uint32_t LineHungUp = 31;   // ERROR_GEN_FAILURE
#else
constexpr uint32_t NoSuchDevice = ENOENT;
constexpr uint32_t PortInUse = EWOULDBLOCK;
// The number behind "the line hung up (input/output error)". Tests put it in FailureErrno together
// with a failing "write" to act out a cable pulled in mid-run.
constexpr uint32_t LineHungUp = EIO;
#endif

// Describes an image by the address and length of the string's own characters, so the string has
// to outlive the run that reads the block and must not be changed during it. Run passes a fixture
// member and a constant, which both do; a temporary string would leave the pointer dangling.
TResourceBlock BlockOf(const std::string& image) {
    return {reinterpret_cast<const uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
}

// The activity log reaches both the test's recorder and the command line's outputs.
class TBothSinks final : public TReportSink {
public:
    // Holds references and owns neither sink, so both must live as long as this object. The
    // fixture declares it after the two sinks it joins, which makes it go first on destruction.
    TBothSinks(TReportSink& first, TReportSink& second) : FFirst(first), FSecond(second) {}
    // The recorder comes first, so by the time the outputs get a line, Logged can already find it.
    void AppendLog(const std::string& line) override {
        FFirst.AppendLog(line);
        FSecond.AppendLog(line);
    }
    void SetStatus(const std::string& text) override {
        FFirst.SetStatus(text);
        FSecond.SetStatus(text);
    }

private:
    TReportSink& FFirst;
    TReportSink& FSecond;
};

// Termination signals that "arrive" when the test's conditions first hold while the loops let
// messages run.
class TTestCancel final : public TCancelSource {
public:
    // The run asks for the flags through these two calls; the fixture raises them from its message
    // hook. Nothing but SetUp lowers them again, so a signal stays raised even if the condition
    // that raised it no longer holds.
    bool CancelSignalled() const override { return Signalled; }
    bool EndAtOnceSignalled() const override { return SignalledAgain; }
    // Keeps the callback the run hands over. The fixture's message hook calls it at the end of
    // each pass, after the flags have been brought up to date, so the callback sees a signal in
    // the same pass in which it arrives.
    void SetMessageAction(std::function<void()> action) override { Action = std::move(action); }

    bool Signalled = false;
    bool SignalledAgain = false;
    std::function<void()> Action;
};

// Runs TPortUpgrade against a scripted bootloader on a virtual clock. A test sets options, faults
// and signal conditions, calls Run or Restart, and then looks at four records: the log lines in
// sink, the stderr text in errText, the structured calls in recorded, and the commands and image
// the bootloader received. Faults and options have to be in place before the call, because
// FreshUpgrade and Run read them there.
class UpgradeRunTest : public ::testing::Test {
protected:
    // Googletest calls this before each test, and the table-driven tests call it again for each
    // case. It does not clear errText, recorded, onMessages, firmwareImage or the Firmware and
    // Reset options, so a loop that depends on those has to set them itself, after this call where
    // the bootloader or the signal conditions are involved.
    void SetUp() override {
        ResetFakeSerial();
        // The serial device is reset first and the bootloader built after it, so the reset cannot
        // undo what the new bootloader sets up there. Every call gives a new object, and with it
        // an empty Commands list and no faults left from an earlier case.
        bootloader = std::make_unique<TScriptedBootloader>();
        // Short enough that a flash passes quickly in virtual time. Tests that want a signal to
        // land between two status lines raise it to 5000.
        bootloader->FlashLineDelayMs = 100;
        options.Port = Port;
        options.LeaveInBootloader = false;
        options.Retries = 0;
        // Conditions often capture locals of a test's loop by reference. Dropping them here keeps
        // a later run from calling one whose locals are gone.
        signalWhen = signalAgainWhen = nullptr;
        sink.LogLines.clear();
        cancel.Signalled = cancel.SignalledAgain = false;
        SetReportSink(&sinks);
        // One pass of the run's message handling, in a fixed order: the test's watcher looks
        // first, then the first signal may arrive, then the second, then the run's own action
        // reacts. The second is considered only once the first is up, but both can rise in one
        // pass: with signalAgainWhen returning true, the first signal brings the second with it.
        VirtualHost().OnProcessMessages = [this] {
            if (onMessages) onMessages();
            if (signalWhen && signalWhen()) cancel.Signalled = true;
            if (cancel.Signalled && signalAgainWhen && signalAgainWhen()) cancel.SignalledAgain = true;
            if (cancel.Action) cancel.Action();
        };
    }
    // The hook captures this fixture and the report sink is one of its members, while both are
    // registered outside it. They are withdrawn here, before the members are destroyed, so that no
    // later message or log line reaches a dead object.
    void TearDown() override {
        VirtualHost().OnProcessMessages = nullptr;
        SetReportSink(nullptr);
    }

    // The output set is emptied by assignment, not replaced by another object, because relay was
    // constructed with this very one. Without emptying it, a second run in the same test would add
    // terminal and recorded again. LeaveInBootloader is read here, so changing the option once a
    // run has begun has no effect.
    void FreshUpgrade() {
        outputs = TRunOutputs();
        outputs.Add(terminal);
        outputs.Add(recorded);
        // A fresh upgrade, and with it a fresh sequence, for every run.
        upgrade = std::make_unique<TPortUpgrade>(outputs, cancel, options.LeaveInBootloader);
    }
    // Same preparation as Run, but for the restart command: no job and no images, just the port
    // and the number of retries. Returns the exit status.
    int Restart() {
        FreshUpgrade();
        return upgrade->Restart(options.Port, options.Retries);
    }
    // Turns the options into a job and returns the exit status the command line would end with.
    // Both images are filled in whatever the options ask for; the two flags decide which of them
    // is sent.
    int Run() {
        FreshUpgrade();
        TUpgradeJob job;
        job.Retries = options.Retries;
        job.PortText = options.Port;
        job.FlashFirmware = options.Firmware;
        job.ResetSettings = options.Reset;
        // The firmware comes from the member, which a test may replace before the run, while the
        // reset image is the same constant for all tests.
        job.Firmware = {BlockOf(firmwareImage), "built-in"};
        job.SettingsReset = {BlockOf(ResetImage), "built-in"};
        return upgrade->Run(job);
    }
    // The sequence of the run under way, or of the last one.
    const TUpgradeSequence& Sequence() const { return upgrade->Sequence(); }
    // The last line on stderr: the result.
    std::string LastErrLine() const {
        // Also keeps the size() - 1 below from wrapping round on an empty text.
        if (errText.empty()) return "";
        const std::string text = errText.substr(0, errText.size() - 1);
        // The closing line feed was cut off above, so rfind finds the one before the last line.
        // For "a\nb\n" that leaves "a\nb", a hit at 1 and the result "b". With a single line rfind
        // gives npos, and npos + 1 wraps to 0, which returns the whole text.
        return text.substr(text.rfind('\n') + 1);
    }
    // Compares whole lines, so a status text has to be asked for with its prefix, as in "Status:
    // -Erasing Flash ROM...Ok".
    bool Logged(const std::string& line) const {
        return std::find(sink.LogLines.begin(), sink.LogLines.end(), line) != sink.LogLines.end();
    }
    // Commands are kept without their line end: ask for "R" here, but compare with "R\r\n" inside
    // an OnWrite hook, where the raw bytes pass. The list starts anew with the bootloader that
    // SetUp makes.
    bool Heard(const std::string& command) const {
        return std::find(bootloader->Commands.begin(), bootloader->Commands.end(), command) !=
               bootloader->Commands.end();
    }
    // Counts a part within a text, unlike Logged and Heard, which want the whole entry to match.
    size_t Count(const std::string& text, const std::string& part) const { return Occurrences(text, part); }

    // First of the members, so it is constructed before and destroyed after the others, and the
    // virtual host is there for as long as they are. The members below also build on one another
    // in the order written.
    TVirtualHostScope host;
    TRecordingSink sink;
    TCliOptions options;
    std::string errText;  // what reached stderr
    // Plain mode writes texts as lines, which lets the tests search errText for "Flashing
    // firmware...\n" without the carriage returns and blanks of a live line.
    TStatusDisplay display{TStatusDisplay::TMode::Plain, [this](const std::string& text) { errText += text; }, 80};
    // No stdout stream is given, so errText holds stderr alone; the log lines are checked through
    // sink instead.
    TTerminalOutput terminal{nullptr, display};
    TRecordingOutput recorded;
    TRunOutputs outputs;
    // Constructed while outputs is still empty; FreshUpgrade adds the terminal and the recorder
    // later, to the same object.
    TReportRelay relay{outputs};
    TBothSinks sinks{sink, relay};
    TTestCancel cancel;
    // A copy, so that a test can swap in a longer image without touching the constant the other
    // tests compare with.
    std::string firmwareImage = FirmwareImage;
    std::unique_ptr<TScriptedBootloader> bootloader;
    std::unique_ptr<TPortUpgrade> upgrade;
    // Both conditions are asked at every message pass until they first hold, so they may count
    // passes or note the time. An empty function means the signal does not come.
    std::function<bool()> signalWhen;
    std::function<bool()> signalAgainWhen;
    std::function<void()> onMessages;  // watches the run while the loops let messages run
};

TEST_F(UpgradeRunTest, FirmwareOnlyRunSucceedsAndClosesThePortSilently) {
    options.Reset = false;
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_EQ(FakeSerial().OpenedPath, Path);
    EXPECT_TRUE(Heard("W"));
    EXPECT_TRUE(Heard("S")) << "without a reset to follow, the receiver is restarted";
    EXPECT_EQ(bootloader->Image, FirmwareImage);
    EXPECT_TRUE(Logged("Flash succesful!"));
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_FALSE(Logged("Closing COM-port " + Path));
    EXPECT_NE(errText.find("Trying to enter boot mode... please wait...\n"), std::string::npos);
    EXPECT_NE(errText.find("Uploading firmware...\n"), std::string::npos);
    EXPECT_NE(errText.find("Flashing firmware...\n"), std::string::npos);
    // The two lines are searched as one text, which also proves that the result follows "Success!"
    // directly, with nothing printed between them.
    EXPECT_NE(errText.find("Success!\nUpgrade complete: firmware flashed, receiver restarted\n"), std::string::npos)
        << errText;
    EXPECT_EQ(errText.find("Press Finish"), std::string::npos) << "a terminal has no Finish button";
    EXPECT_EQ(errText.find("Clearing NVRAM"), std::string::npos);
}

TEST_F(UpgradeRunTest, BothActionsSendBothImagesAndWaitForTheReceiver) {
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_EQ(bootloader->Image, ResetImage) << "the reset image follows the firmware";
    // Each upload resets the line counter once, hence two "R" for two images. The single "S" shows
    // that the flashed firmware is not restarted on its own when a settings reset follows; the
    // firmware-only test above covers the other case.
    EXPECT_EQ(std::count(bootloader->Commands.begin(), bootloader->Commands.end(), "R"), 2);
    EXPECT_EQ(std::count(bootloader->Commands.begin(), bootloader->Commands.end(), "S"), 1);
    const size_t clearing = errText.find("Clearing NVRAM\n");
    ASSERT_NE(clearing, std::string::npos);
    // The search starts at the "Clearing NVRAM" line, so the text must come after it and not
    // merely somewhere on stderr.
    EXPECT_NE(errText.find("Erasing, Restarting and Reconfiguring...\n", clearing), std::string::npos);
    EXPECT_GE(VirtualHost().Now(), 25000) << "the final wait ran";
    EXPECT_FALSE(FakeSerial().Open);
}

TEST_F(UpgradeRunTest, OnlyTheResetRunsWithNoFirmware) {
    options.Firmware = false;
    EXPECT_EQ(Run(), ExitSuccess);
    // "W" is the command that writes the flash. A settings image is uploaded and counted like
    // firmware but is not followed by it.
    EXPECT_FALSE(Heard("W"));
    EXPECT_EQ(bootloader->Image, ResetImage);
}

TEST_F(UpgradeRunTest, FailuresOfTheReceiverEndWithStatusOne) {
    // Each fault stops the run at a later point: before a greeting, at the line count, and during
    // the flash. HandedBack is true just for the middle one, since before the greeting there is no
    // bootloader to command, and after "W" the flash may be half written.
    const struct {
        const char* Name;
        std::function<void(TScriptedBootloader&)> Fault;
        const char* LastLine;
        bool FlashCommandSent;
        bool HandedBack;  // nothing was written to the flash: "S" follows the failure
    } cases[] = {
        {"silent bootloader", [](TScriptedBootloader& b) { b.AnswerPolls = false; },
         "Timeout while trying to establishing communication to bootloader", false, false},
        {"short greeting", [](TScriptedBootloader& b) { b.Greeting = "+BOOT\r\n"; },
         "Timeout while trying to establishing communication to bootloader", false, false},
        {"count mismatch", [](TScriptedBootloader& b) { b.CountOffset = -1; },
         "Mismatch: uploaded 3 lines; DSP reported 2 lines received", false, true},
        {"flash never verified", [](TScriptedBootloader& b) { b.FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; },
         "Time-out while flashing firmware!", true, false},
    };
    for (const auto& c : cases) {
        // Both actions stay switched on from the option defaults, which is what gives the check
        // for an unsent reset image its meaning.
        SetUp();
        sink.LogLines.clear();
        errText.clear();
        c.Fault(*bootloader);
        EXPECT_EQ(Run(), ExitFailed) << c.Name;
        // Guards the unsigned arithmetic and the indexing below. A hand-back needs the failure,
        // the hand-back line and two lines of listening: with just 4 lines, last is 4 - 3 = 1 and
        // the failure sits at 0. Without a hand-back the failure is simply the last line.
        ASSERT_GE(sink.LogLines.size(), c.HandedBack ? 4u : 2u) << c.Name;
        // A receiver handed back is then listened to: two lines more.
        const size_t last = sink.LogLines.size() - (c.HandedBack ? 3 : 1);
        EXPECT_EQ(sink.LogLines[last], c.HandedBack ? HandBackLine : c.LastLine) << c.Name;
        if (c.HandedBack) {
            EXPECT_EQ(sink.LogLines[last - 1], c.LastLine) << c.Name;
            EXPECT_EQ(sink.LogLines.back(), NothingHeardText()) << c.Name;
        }
        EXPECT_EQ(Heard("W"), c.FlashCommandSent) << c.Name;
        EXPECT_EQ(Heard("S"), c.HandedBack) << c.Name;
        EXPECT_FALSE(Logged("Flash succesful!")) << c.Name;
        EXPECT_EQ(errText.find("Success!"), std::string::npos) << c.Name;
        // Image holds the latest upload, so a reset sent after the failed firmware would have
        // replaced it.
        EXPECT_NE(bootloader->Image, ResetImage) << c.Name << ": no reset image after a failed firmware run";
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// A settings reset that fails, after a flashed firmware or alone, by a count that disagrees or by
// one that never comes: status 1, no success on stderr, no restart, and no 25-second wait.
TEST_F(UpgradeRunTest, AFailedSettingsResetEndsWithStatusOneAndNoFinalWait) {
    const struct {
        const char* Name;
        bool Firmware;
        bool CountComes;
        const char* LastLine;
    } cases[] = {
        {"after the firmware, count mismatch", true, true, "Mismatch: uploaded 2 lines; DSP reported 3 lines received"},
        {"after the firmware, no count", true, false, "Timeout while trying to verify number of lines received"},
        {"alone, count mismatch", false, true, "Mismatch: uploaded 2 lines; DSP reported 3 lines received"},
        {"alone, no count", false, false, "Timeout while trying to verify number of lines received"},
    };
    for (const auto& c : cases) {
        SetUp();
        sink.LogLines.clear();
        errText.clear();
        options.Firmware = c.Firmware;
        // Uploads are numbered from 1. After a firmware the settings reset is the second, so the
        // fault must leave the first one alone; without firmware the reset is itself the first.
        bootloader->FirstFaultyUpload = c.Firmware ? 2 : 1;
        bootloader->AnswerCount = c.CountComes;
        // Gives 2 + 1 = 3 reported lines where a count comes. In the cases with AnswerCount off,
        // no count is sent for it to alter.
        bootloader->CountOffset = 1;
        // Starts at -1 so that the watcher can store the first failing pass and leave it there on
        // later ones. The watcher holds a reference to this local, and SetUp does not clear
        // onMessages, so each case has to install its own before it runs.
        int32_t failedAt = -1;  // the loop's pass that saw the failure
        onMessages = [this, &failedAt] {
            // Sequence() reads through the upgrade pointer, which is valid here because messages
            // are handled only once FreshUpgrade has made the upgrade.
            if (Sequence().Upload().State == UploadState::Failed && failedAt < 0) failedAt = VirtualHost().Now();
        };
        EXPECT_EQ(Run(), ExitFailed) << c.Name;
        ASSERT_FALSE(sink.LogLines.empty()) << c.Name;
        EXPECT_EQ(sink.LogLines.back(), c.LastLine) << c.Name;
        // In the first two cases the firmware really was flashed before the reset failed, and the
        // log must still say so although the run ends with status 1.
        EXPECT_EQ(Logged("Flash succesful!"), c.Firmware) << c.Name;
        EXPECT_EQ(bootloader->Image, ResetImage) << c.Name << ": the reset image went out";
        EXPECT_FALSE(Heard("S")) << c.Name;
        EXPECT_NE(errText.find("Clearing NVRAM\n"), std::string::npos) << c.Name;
        EXPECT_EQ(errText.find("Success!"), std::string::npos) << c.Name;
        EXPECT_EQ(errText.find("Erasing, Restarting and Reconfiguring..."), std::string::npos) << c.Name;
        ASSERT_GE(failedAt, 0) << c.Name;
        // An exact time, not a bound: any further wait after the failure would show. A failure
        // seen at 7000 ms must end the run at 7020, far from the 25 seconds a successful reset
        // takes.
        EXPECT_EQ(VirtualHost().Now(), failedAt + 20) << c.Name << ": the loop's last pause, then no wait";
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// The scripted silence lasts for the whole attempt, many polls long, so a count of one shows that
// the advice is not repeated with each poll.
TEST_F(UpgradeRunTest, PowerCycleAdviceIsPrintedOnceWhileWaiting) {
    bootloader->AnswerPolls = false;
    EXPECT_EQ(Run(), ExitFailed);
    EXPECT_EQ(Count(errText, "Please switch off the receiver"), 1u);
    EXPECT_NE(errText.find("The receiver could not be switched to 'Boot mode' using the serial link. Please switch "
                           "off the receiver, wait approximately 5 seconds, and switch it back on. 'Boot mode' "
                           "should then be established.\n"),
              std::string::npos);
}

TEST_F(UpgradeRunTest, APortThatDoesNotOpenIsExplainedInPlainWords) {
    const struct {
        uint32_t Error;
        std::string Words;
    } cases[] = {
        {NoSuchDevice, "kavrin-upgrade-cli: cannot open " + Path + ": no such device\n"},
        {PortInUse, "kavrin-upgrade-cli: cannot open " + Path + ": port busy: another program has it open\n"},
#ifndef _WIN32
        {EACCES, "kavrin-upgrade-cli: cannot open " + Path + ": permission denied\n"},
#endif
    };
    for (const auto& c : cases) {
        SetUp();
        errText.clear();
        sink.LogLines.clear();
        // Listing the path as missing makes the open fail; FailureErrno chooses the reason the
        // device gives, and with it the words on stderr.
        FakeSerial().MissingPaths = {Path};
        FakeSerial().FailureErrno = c.Error;
        EXPECT_EQ(Run(), ExitPortError) << c.Error;
        EXPECT_NE(errText.find(c.Words), std::string::npos) << errText;
        // The activity log says what the wizard's would.
        EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port " + Path, "Error opening port " + Path}));
        // A port that did not open must not have been written to, not even with a poll.
        EXPECT_TRUE(FakeSerial().Writes.empty());
    }
}

#ifdef __linux__
// Limited to Linux because the advice names the 'dialout' group and usermod. $USER is expected
// literally: it is for the user's shell to fill in.
TEST_F(UpgradeRunTest, PermissionDeniedTellsHowToGetPermission) {
    FakeSerial().MissingPaths = {Path};
    FakeSerial().FailureErrno = EACCES;
    EXPECT_EQ(Run(), ExitPortError);
    EXPECT_EQ(Count(errText, "Join the 'dialout' group: sudo usermod -aG dialout $USER, then log in again."), 1u);
}
#endif

TEST_F(UpgradeRunTest, APortFailingDuringTheUploadEndsWithStatusFour) {
    // A copy of the present handler, captured by value below. The replacement passes the bytes on
    // through it, so the bootloader still hears them; calling FakeSerial().OnWrite from inside
    // instead would call the replacement itself without end.
    auto listen = FakeSerial().OnWrite;
    FakeSerial().OnWrite = [listen](const std::string& bytes) {
        // Forwarded before the fault is set, so "R" itself still gets through and is answered. The
        // next write, part of the upload, is the first to fail.
        listen(bytes);
        if (bytes == "R\r\n") {
            // The cable is pulled once the line counter is reset.
            FakeSerial().FailingOps.insert("write");
            FakeSerial().FailureErrno = LineHungUp;
        }
    };
    EXPECT_EQ(Run(), ExitPortError);
    EXPECT_NE(errText.find("kavrin-upgrade-cli: port " + Path +
                           " failed while writing: the line hung up "
                           "(input/output error)\n"),
              std::string::npos)
        << errText;
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_FALSE(Logged("Closing COM-port " + Path));
}

TEST_F(UpgradeRunTest, ASignalWhileWaitingForBootModeCancels) {
    bootloader->AnswerPolls = false;
    // In milliseconds of virtual time. The bootloader stays silent, so without the signal the run
    // would go on to its 60-second limit; the check below leaves it one second to stop.
    signalWhen = [] { return VirtualHost().Now() >= 2000; };
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_LT(VirtualHost().Now(), 3000) << "stopped after the current step";
    EXPECT_NE(errText.find("Cancelled\n"), std::string::npos);
    EXPECT_FALSE(FakeSerial().Open);
    // The complete log: a cancel during boot-mode entry adds no line, neither a timeout nor a
    // closing message.
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port " + Path}));
}

TEST_F(UpgradeRunTest, ASignalDuringTheUploadCancelsBeforeTheNextCommand) {
    // True from the pass after "R" reached the bootloader, which puts the signal between that
    // command and the line count. "C" must then not be sent, although the upload was already on
    // its way.
    signalWhen = [this] { return Heard("R"); };
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_FALSE(Heard("C"));
    EXPECT_FALSE(Heard("W"));
    EXPECT_EQ(Count(errText, "Cancelled\n"), 1u);
    EXPECT_EQ(errText.find("Clearing NVRAM"), std::string::npos);
    EXPECT_FALSE(FakeSerial().Open);
}

TEST_F(UpgradeRunTest, ASignalDuringTheFinalWaitLetsTheReceiverFinish) {
    options.Firmware = false;
    // Two passes into the wait: the run that reached 8 has ended.
    int passesAfterRestart = 0;
    // The && keeps the counter still until the upload is done, so passes are counted from there.
    // With firmware switched off, Done can only mean the settings reset; otherwise the firmware's
    // own upload would satisfy it too.
    signalWhen = [this, &passesAfterRestart] {
        return Sequence().Upload().State == UploadState::Done && ++passesAfterRestart >= 2;
    };
    // The work is complete at this point, so one signal does not change the outcome. A second
    // signal in the same wait does: see the case "while the receiver restarts" further down.
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_NE(errText.find("The receiver is restarting"), std::string::npos);
    EXPECT_NE(errText.find("Success!"), std::string::npos);
}

// The last line on stderr says what was done and, after a failure, the reason from the log and
// where the receiver really stands, so that the engineer knows what to do next.
TEST_F(UpgradeRunTest, TheResultLineSaysWhatWasDoneAndWhereTheReceiverStands) {
    const std::string inBootloader = "The receiver is still in its bootloader; run the upgrade again.";
    const std::string handedBack =
        "Nothing was written to its flash: the receiver was restarted with its present firmware.";
    // Setup introduces the fault and may be null for a healthy run. Line is compared in full with
    // the last line on stderr and with the recorded result, so wording, stops and order all count.
    const struct {
        const char* Name;
        bool Firmware;
        bool Reset;
        std::function<void()> Setup;
        int Status;
        std::string Line;
    } cases[] = {
        {"both actions", true, true, nullptr, ExitSuccess,
         "Upgrade complete: firmware flashed, settings reset, receiver restarted"},
        {"firmware only", true, false, nullptr, ExitSuccess, "Upgrade complete: firmware flashed, receiver restarted"},
        {"settings only", false, true, nullptr, ExitSuccess, "Upgrade complete: settings reset, receiver restarted"},
        {"silent bootloader", true, true, [this] { bootloader->AnswerPolls = false; }, ExitFailed,
         "FAILED: Timeout while trying to establishing communication to bootloader. Boot mode was not established; "
         "nothing was uploaded."},
        {"count mismatch", true, true, [this] { bootloader->CountOffset = -1; }, ExitFailed,
         "FAILED: Mismatch: uploaded 3 lines; DSP reported 2 lines received. " + handedBack +
             " Run the upgrade again."},
        {"count mismatch, left in its bootloader", true, true,
         [this] {
             bootloader->CountOffset = -1;
             options.LeaveInBootloader = true;
         },
         ExitFailed, "FAILED: Mismatch: uploaded 3 lines; DSP reported 2 lines received. " + inBootloader},
        {"flash never verified", true, true, [this] { bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; },
         ExitFailed, "FAILED: Time-out while flashing firmware! The flash did not complete. " + inBootloader},
        {"settings reset miscounted after the flash", true, true,
         [this] {
             auto listen = FakeSerial().OnWrite;
             FakeSerial().OnWrite = [this, listen](const std::string& bytes) {
                 listen(bytes);
                 // The offset is switched on only when "W" goes out. The firmware's own count has
                 // passed by then, and the reset image is the first to be miscounted: 2 lines
                 // sent, 3 reported.
                 if (bytes == "W\r\n") bootloader->CountOffset = 1;
             };
         },
         ExitFailed,
         "FAILED: Mismatch: uploaded 2 lines; DSP reported 3 lines received. The new firmware is flashed but the "
         "settings were not reset. The receiver is still in its bootloader; run the upgrade again with --no-firmware."},
        {"no such port", true, true,
         [] {
             FakeSerial().MissingPaths = {Path};
             FakeSerial().FailureErrno = NoSuchDevice;
         },
         ExitPortError, "FAILED: cannot open " + Path + ": no such device. Nothing was sent to the receiver."},
        {"cable pulled during the upload", true, true,
         [] {
             auto listen = FakeSerial().OnWrite;
             FakeSerial().OnWrite = [listen](const std::string& bytes) {
                 listen(bytes);
                 if (bytes != "R\r\n") return;
                 FakeSerial().FailingOps.insert("write");
                 FakeSerial().FailureErrno = LineHungUp;
             };
         },
         ExitPortError,
         "FAILED: port " + Path +
             " failed while writing: the line hung up (input/output error). The receiver was "
             "in its bootloader when the port failed; reconnect and run the upgrade again."},
        {"cancelled while waiting for the bootloader", true, true,
         [this] {
             bootloader->AnswerPolls = false;
             // The advice for this outcome is a plain statement with no repeat instruction: no
             // image was sent, and no hand-back is mentioned because the bootloader was not
             // reached.
             signalWhen = [] { return VirtualHost().Now() >= 2000; };
         },
         ExitCancelled, "CANCELLED. Boot mode was not established; nothing was uploaded."},
        {"cancelled during the upload", true, true, [this] { signalWhen = [this] { return Heard("R"); }; },
         ExitCancelled, "CANCELLED. " + handedBack},
        {"cancelled during the upload, left in its bootloader", true, true,
         [this] {
             signalWhen = [this] { return Heard("R"); };
             // Takes the same signal as the case before it; the option alone turns the restart
             // with the present firmware into a receiver left in its bootloader.
             options.LeaveInBootloader = true;
         },
         ExitCancelled, "CANCELLED. " + inBootloader},
        {"cancelled as the flashed firmware run ended", true, true,
         [this] { signalWhen = [this] { return Heard("W") && Sequence().Upload().State == UploadState::Done; }; },
         ExitCancelled,
         "CANCELLED. The new firmware is flashed but the settings were not reset. The receiver is still in its "
         "bootloader; run the upgrade again with --no-firmware."},
        {"cancelled between two status lines of the flash", true, true,
         [this] {
             // Five seconds between status lines leave many message passes after the first one, so
             // the signal is seen while the flash is still unfinished.
             bootloader->FlashLineDelayMs = 5000;
             signalWhen = [this] { return Logged("Status: -Erasing Flash ROM...Ok"); };
         },
         ExitCancelled,
         "CANCELLED. The bootloader may still be writing its flash: leave the receiver powered for at least 50 "
         "minutes, then run the upgrade again."},
    };
    for (const auto& c : cases) {
        SetUp();
        errText.clear();
        signalWhen = nullptr;
        cancel.Signalled = false;
        options.Firmware = c.Firmware;
        options.Reset = c.Reset;
        // Has to come after SetUp and after the options: SetUp would replace the bootloader and
        // drop the signal condition, and a setup may itself change an option.
        if (c.Setup) c.Setup();
        EXPECT_EQ(Run(), c.Status) << c.Name;
        EXPECT_EQ(LastErrLine(), c.Line) << c.Name << "\n" << errText;
        ASSERT_FALSE(recorded.Results.empty()) << c.Name;
        EXPECT_EQ(recorded.Results.back().ExitStatus, c.Status) << c.Name;
        // The terminal and the recorder get the same result, so the text a person reads cannot
        // drift from the one other outputs receive.
        EXPECT_EQ(recorded.Results.back().Line, c.Line) << c.Name;
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// A wait for the bootloader is noticed only once it has gone on well past a healthy bootloader's
// time: 10 s for an answer, 30 s for a status line while flashing; a healthy run has no notice.
TEST_F(UpgradeRunTest, AWaitIsNoticedOnlyFromItsThreshold) {
    const struct {
        const char* Name;
        std::function<void(TScriptedBootloader&)> Fault;
        TUploadAwait Awaited;
        int NoticeAfter;
    } cases[] = {
        {"no answer to R", [](TScriptedBootloader& b) { b.AnswerReset = false; }, TUploadAwait::LineCountReset, 10},
        {"no answer to C", [](TScriptedBootloader& b) { b.AnswerCount = false; }, TUploadAwait::LineCount, 10},
        {"no status line after W", [](TScriptedBootloader& b) { b.FlashStatus = {}; }, TUploadAwait::FlashStatus, 30},
    };
    for (const auto& c : cases) {
        // Each wait is run twice, to one second before the threshold and to the threshold itself.
        // For "R" that is 9 s with no notice and 10 s with one; for the flash, 29 s and 30 s.
        // Together they pin the exact second.
        for (const int shownSeconds : {c.NoticeAfter - 1, c.NoticeAfter}) {
            SetUp();
            recorded = TRecordingOutput();
            options.Reset = false;
            c.Fault(*bootloader);
            // The signal is used as a stopwatch: it ends the run as soon as the wait of the right
            // kind has shown the chosen second, so the notices can be counted at that point.
            signalWhen = [&] {
                // No wait has been reported in the first passes, and back() on an empty vector is
                // undefined.
                if (recorded.ReplyWaits.empty()) return false;
                const TReplyWait& shown = recorded.ReplyWaits.back();
                return shown.Awaited == c.Awaited && shown.Seconds >= shownSeconds;
            };
            EXPECT_EQ(Run(), ExitCancelled) << c.Name;
            const size_t notices =
                std::count_if(recorded.Notices.begin(), recorded.Notices.end(),
                              [this](const std::string& n) { return Count(n, "waiting up to") > 0; });
            EXPECT_EQ(notices, shownSeconds >= c.NoticeAfter ? 1u : 0u) << c.Name << " at " << shownSeconds << " s";
        }
    }
    // Starts clean for the healthy run: the fault goes with the old bootloader, and the signal
    // condition, which refers to variables of the loop above, is removed.
    SetUp();
    recorded = TRecordingOutput();
    EXPECT_EQ(Run(), ExitSuccess);
    for (const std::string& notice : recorded.Notices) EXPECT_EQ(Count(notice, "waiting up to"), 0u) << notice;
}

// A first signal while a step waits for the bootloader (up to 16:40 for an answer, 50:00 for each
// status line of the flash) ends that wait at the wait's next pass, and the run as cancelled.
TEST_F(UpgradeRunTest, AFirstSignalEndsAWaitForTheBootloader) {
    const std::string flashDanger =
        "CANCELLED. The bootloader may still be writing its flash: leave the receiver powered for at least 50 "
        "minutes, then run the upgrade again.";
    const std::string handedBack =
        "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present firmware.";
    // LimitSeconds and the time in Notice state the same limit twice: 1000 s is 16:40 and 3000 s
    // is 50:00. LastStatus tells the wait for the first status line, where it is empty, from a
    // wait that follows one.
    const struct {
        const char* Name;
        std::function<void(TScriptedBootloader&)> Fault;
        TUploadAwait Awaited;
        int LimitSeconds;
        std::string LastStatus;
        std::string Notice;
        std::string Result;
    } cases[] = {
        {"no answer to R", [](TScriptedBootloader& b) { b.AnswerReset = false; }, TUploadAwait::LineCountReset, 1000,
         "",
         "Resetting the line counter: waiting up to 16:40 for the bootloader's answer to \"R\". An interrupt (Ctrl-C) "
         "stops the wait.",
         handedBack},
        {"no answer to C", [](TScriptedBootloader& b) { b.AnswerCount = false; }, TUploadAwait::LineCount, 1000, "",
         "Verifying the line count: waiting up to 16:40 for the bootloader's answer to \"C\". An interrupt (Ctrl-C) "
         "stops the wait.",
         handedBack},
        {"no status line after W", [](TScriptedBootloader& b) { b.FlashStatus = {}; }, TUploadAwait::FlashStatus, 3000,
         "",
         "Flashing: waiting up to 50:00 for the bootloader's first status line. An interrupt (Ctrl-C) stops the "
         "wait.",
         flashDanger},
        // The failure texts are not known: a status line without the success text never ends the run.
        {"a failed verification", [](TScriptedBootloader& b) { b.FlashStatus = {"-Verifying Flash ROM...FAILED\r\n"}; },
         TUploadAwait::FlashStatus, 3000, "-Verifying Flash ROM...FAILED",
         "Flashing: the bootloader's last status \"-Verifying Flash ROM...FAILED\"; waiting up to 50:00 for the next. "
         "An interrupt (Ctrl-C) stops the wait.",
         flashDanger},
    };
    for (const auto& c : cases) {
        SetUp();
        errText.clear();
        recorded = TRecordingOutput();
        options.Reset = false;
        c.Fault(*bootloader);
        // The signal comes once the live line has shown 42 s of the wait of the kind under test.
        int32_t signalledAt = -1;
        signalWhen = [&] {
            // Asked from the first pass on, before any reply wait exists to look at.
            if (recorded.ReplyWaits.empty()) return false;
            const TReplyWait& shown = recorded.ReplyWaits.back();
            // All three must agree. In the failed-verification case the wait before the first
            // status line is also a FlashStatus wait, and only LastStatus keeps its seconds from
            // setting off the signal.
            if (shown.Awaited != c.Awaited || shown.LastStatus != c.LastStatus || shown.Seconds < 42) return false;
            // Stores the moment the condition first holds; the limit on how long the run may still
            // take is measured from it.
            if (signalledAt < 0) signalledAt = VirtualHost().Now();
            return true;
        };
        EXPECT_EQ(Run(), ExitCancelled) << c.Name;
        ASSERT_GE(signalledAt, 0) << c.Name;
        // A receiver handed back is then listened to, on this silent line for the listening's whole limit.
        const int32_t listening = c.Result == handedBack ? AfterRestartLimitMs : 0;
        // Allows 100 ms for the wait to notice the signal. When the receiver was handed back, the
        // listening that follows is added, because on a silent line it runs to its limit. After
        // "W" there is no restart and so nothing to add.
        EXPECT_LE(VirtualHost().Now() - signalledAt, 100 + listening) << c.Name << ": the wait ended at its next pass";
        EXPECT_EQ(recorded.Results.back().AfterRestart.Listened, c.Result == handedBack) << c.Name;
        EXPECT_EQ(LastErrLine(), c.Result) << c.Name << "\n" << errText;
        EXPECT_EQ(Count(errText, "Cancelling: the wait for the bootloader ends now\n"), 1u) << c.Name;
        EXPECT_EQ(Count(errText, "Cancelled\n"), 1u) << c.Name;
        EXPECT_EQ(std::count(recorded.Notices.begin(), recorded.Notices.end(), c.Notice), 1) << c.Name;
        // The live line counts the seconds of the wait, once each, up to the signal.
        const TReplyWait& last = recorded.ReplyWaits.back();
        // Exactly 42, the second at which the signal came: the count must not have moved on after
        // it.
        EXPECT_EQ(last.Seconds, 42) << c.Name;
        EXPECT_EQ(last.LimitSeconds, c.LimitSeconds) << c.Name;
        int seconds = 0;
        for (const TReplyWait& wait : recorded.ReplyWaits) {
            // Skips the waits of other steps, such as the one for "C" in a flash case, which count
            // their own seconds from zero.
            if (wait.Awaited != c.Awaited || wait.LastStatus != c.LastStatus) continue;
            // The expected value rises by one with each entry, so 0, 1, 2 and so on must appear
            // without a gap or a repeat, even though the wait passes many times within a second.
            EXPECT_EQ(wait.Seconds, seconds++) << c.Name;
        }
        EXPECT_EQ(Heard("S"), c.Result == handedBack) << c.Name << ": never after \"W\"";
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// A second signal ends the run at once where a first one waits for the step (the flush lasts up to
// 5 s, the receiver's restart 25 s): the result is still written, last, and the port closed.
TEST_F(UpgradeRunTest, ASecondSignalEndsTheRunAtOnceWithItsResult) {
    // First says when the first signal comes; the second follows by itself shortly after. Both
    // cases pick a step that would outlast the gap between the two, or the second signal would
    // have nothing to cut short.
    const struct {
        const char* Name;
        bool Firmware;
        std::function<void()> Setup;
        std::function<bool()> First;
        std::string Result;
    } cases[] = {
        {"while the receiver restarts", false, nullptr,
         [this] { return !recorded.Progresses.empty() && recorded.Progresses.back().Run == TRunKind::Restart; },
         "CANCELLED after the upgrade was complete: settings reset, receiver restarted"},
        {"while the input is flushed", true,
         [] {
             // Noise every 100 ms keeps the flush from falling quiet for its 5 seconds.
             const int32_t now = VirtualHost().Now();
             // Schedules 2000 lines, one each 100 ms over 200 seconds. Times are counted from
             // Now() because the clock need not stand at zero when this case starts.
             for (int32_t at = 0; at < 200000; at += 100) FakeSerial().Arrive(now + at, "noise\r\n");
         },
         [this] { return Logged("Flushing serial port"); },
         "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present firmware."},
    };
    for (const auto& c : cases) {
        SetUp();
        errText.clear();
        recorded = TRecordingOutput();
        options.Firmware = c.Firmware;
        // Each case runs one action only: the first resets the settings, the second flashes the
        // firmware.
        options.Reset = !c.Firmware;
        if (c.Setup) c.Setup();
        signalWhen = c.First;
        int32_t secondAt = -1;
        signalAgainWhen = [&secondAt] {
            // The hook asks this only after the first signal is up, so the first call marks that
            // moment and sets the second signal 30 ms later. The gap gives the run time to react
            // to the first signal by itself.
            if (secondAt < 0) secondAt = VirtualHost().Now() + 30;
            return VirtualHost().Now() >= secondAt;
        };
        EXPECT_EQ(Run(), ExitCancelled) << c.Name;
        // Also makes secondAt meaningful for the next check. Had the run ended within the 30 ms,
        // the second signal would not have been raised and the test would prove nothing about it.
        ASSERT_TRUE(cancel.SignalledAgain) << c.Name << ": the first signal alone would have waited for the step";
        EXPECT_LE(VirtualHost().Now() - secondAt, 100) << c.Name << ": ended at once";
        EXPECT_EQ(LastErrLine(), c.Result) << c.Name << "\n" << errText;
        // One result and no more, though two signals were handled.
        ASSERT_EQ(recorded.Results.size(), 1u) << c.Name;
        EXPECT_EQ(recorded.Results.back().Line, c.Result) << c.Name;
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// Writes return as soon as the fake device has the bytes, so the bytes run far ahead of the line;
// the rate shown never says more than the line at 115200 baud carries.
TEST_F(UpgradeRunTest, TheRateShownNeverExceedsWhatTheLineCarries) {
    options.Reset = false;
    firmwareImage.clear();
    // Each record is 19 characters and CR LF, so 5000 of them and the 13-byte last line make
    // 105013 bytes. At 11520 bytes a second the line needs about 9 seconds for that, enough for a
    // rate to be measured.
    for (int line = 0; line < 5000; ++line) firmwareImage += ":0400000001020304F2\r\n";
    firmwareImage += ":00000001FF\r\n";
    EXPECT_EQ(Run(), ExitSuccess);
    bool rateShown = false;
    for (const TProgress& progress : recorded.Progresses) {
        // The rate is optional; a progress without one is passed over, and rateShown makes sure at
        // least one was really checked.
        if (!progress.BytesPerSecond) continue;
        rateShown = true;
        // 115200 baud divided by ten bits for each byte on the line.
        EXPECT_LE(*progress.BytesPerSecond, 11520.0);
    }
    EXPECT_TRUE(rateShown) << "the upload lasted long enough to measure";
}

TEST_F(UpgradeRunTest, TheWaitForTheBootloaderCountsToItsLimit) {
    bootloader->AnswerPolls = false;
    EXPECT_EQ(Run(), ExitFailed);
    ASSERT_FALSE(recorded.BootWaits.empty());
    int previous = 0;
    // Each entry pairs the seconds waited with the limit. Seconds may repeat but not go back; the
    // first must be 0 and the last must reach the full 60, so the display does not stop short of
    // the timeout.
    for (const auto& [seconds, limit] : recorded.BootWaits) {
        EXPECT_EQ(limit, 60);
        EXPECT_GE(seconds, previous);
        previous = seconds;
    }
    EXPECT_EQ(recorded.BootWaits.front().first, 0);
    EXPECT_EQ(recorded.BootWaits.back().first, 60);
}

// The wizard gives up in its own words; the command line adds what the line carried meanwhile.
TEST_F(UpgradeRunTest, TheGiveUpSaysWhatTheLineCarried) {
    // Answer is used as the bootloader's greeting. In the second case the polls are answered, but
    // with a line that is no greeting, so boot mode still times out while the line was plainly
    // alive.
    const struct {
        const char* Name;
        bool AnswerPolls;
        std::string Answer;
        std::string Carried;
    } cases[] = {
        {"a silent line", false, "", "nothing at all: check the cable, power and port"},
        {"a receiver that kept its application", true, "$GPZDA,120000.00,17,12,2026,00,00*6A\r\n",
         "lines that were not the bootloader's greeting, the first \"$GPZDA,120000.00,17,12,2026,00,00*6A\": "
         "NMEA sentences, so the receiver runs its application and did not take the reset"},
    };
    for (const auto& c : cases) {
        SetUp();
        bootloader->AnswerPolls = c.AnswerPolls;
        bootloader->Greeting = c.Answer;
        EXPECT_EQ(Run(), ExitFailed) << c.Name;
        ASSERT_FALSE(recorded.Notices.empty()) << c.Name;
        const std::string notice = recorded.Notices.back();
        // Checks two things in turn: that the notice is built from what the sequence heard, using
        // the program's own description, and below that this description holds the expected words.
        // The first alone would pass with any wording.
        EXPECT_EQ(notice,
                  "While polling, the line carried " + DescribeLineHeard(Sequence().BootEntry().LineHeard) + ".")
            << c.Name;
        EXPECT_NE(notice.find(c.Carried), std::string::npos) << c.Name << ": " << notice;
        EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to establishing communication to bootloader")
            << c.Name << ": the activity log keeps the wizard's words";
    }
}

// The run is labelled on every progress, the settings reset and the restart as such.
TEST_F(UpgradeRunTest, EachProgressSaysWhichRunItBelongsTo) {
    EXPECT_EQ(Run(), ExitSuccess);
    std::vector<TRunKind> runs;
    // Folds neighbouring progresses of one kind into a single entry. A kind that came back later
    // would be entered again, so the comparison below proves the order and that each run is one
    // unbroken stretch.
    for (const TProgress& progress : recorded.Progresses)
        if (runs.empty() || runs.back() != progress.Run) runs.push_back(progress.Run);
    EXPECT_EQ(runs, (std::vector<TRunKind>{TRunKind::Firmware, TRunKind::SettingsReset, TRunKind::Restart}));
    for (const TProgress& progress : recorded.Progresses) {
        if (progress.Run != TRunKind::Restart) continue;
        EXPECT_FALSE(progress.Transfer);
        // Comparing addresses finds the last element, which works because the loop takes each
        // progress by reference. Only that one must have reached 100 percent.
        if (&progress == &recorded.Progresses.back()) {
            EXPECT_EQ(progress.Percent, 100);
        }
    }
    EXPECT_EQ(std::find_if(recorded.Progresses.begin(), recorded.Progresses.end(),
                           [](const TProgress& p) { return p.Run == TRunKind::Restart; })
                  ->Percent,
              0)
        << "the wait starts from nothing";
}

// A run that ends with the receiver in its bootloader and nothing written to its flash gives it
// back to its station with "S", unless asked not to; never once "W" went out, never on a failed port.
TEST_F(UpgradeRunTest, EveryRecordSaysWhetherTheReceiverWasRestartedAndWhy) {
    // Because is empty exactly where Restarted is false. The causes differ though the command is
    // the same "S": a finished upgrade, a cancel and a failure each name their own.
    const struct {
        const char* Name;
        std::function<void()> Setup;
        int Status;
        bool Restarted;
        std::string Because;
    } cases[] = {
        {"success", nullptr, ExitSuccess, true, RestartedBy::Upgrade},
        {"cancelled while sending", [this] { signalWhen = [this] { return Heard("R"); }; }, ExitCancelled, true,
         RestartedBy::Cancel},
        {"stopped at once while sending",
         [this] {
             signalWhen = [this] { return Heard("R"); };
             // Raises the second signal in the same pass as the first, the earliest it can come.
             // Even then the receiver must get its "S" before the run ends.
             signalAgainWhen = [] { return true; };
         },
         ExitCancelled, true, RestartedBy::Cancel},
        {"count mismatch", [this] { bootloader->CountOffset = -1; }, ExitFailed, true, RestartedBy::Failure},
        {"no answer to C, left in its bootloader",
         [this] {
             bootloader->AnswerCount = false;
             options.LeaveInBootloader = true;
             // Waits for the sequence's own state instead of a heard command, so the signal falls
             // within the wait for the missing count.
             signalWhen = [this] { return Sequence().Upload().State == UploadState::VerifyCount; };
         },
         ExitCancelled, false, ""},
        {"cancelled in the flash wait",
         [this] {
             bootloader->FlashLineDelayMs = 5000;
             signalWhen = [this] { return Heard("W"); };
         },
         ExitCancelled, false, ""},
        {"flash never verified", [this] { bootloader->FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; }, ExitFailed,
         false, ""},
        {"port failed while sending",
         [] {
             auto listen = FakeSerial().OnWrite;
             FakeSerial().OnWrite = [listen](const std::string& bytes) {
                 listen(bytes);
                 // With the port failing, no "S" can be delivered, so the record must not claim a
                 // restart. No error number is chosen here since the wording is not checked.
                 if (bytes == "R\r\n") FakeSerial().FailingOps.insert("write");
             };
         },
         ExitPortError, false, ""},
    };
    for (const auto& c : cases) {
        SetUp();
        recorded = TRecordingOutput();
        // Without a settings reset the upgrade ends with its own "S" after the flash, which gives
        // the success case its single restart.
        options.Reset = false;
        if (c.Setup) c.Setup();
        EXPECT_EQ(Run(), c.Status) << c.Name;
        ASSERT_EQ(recorded.Results.size(), 1u) << c.Name;
        EXPECT_EQ(recorded.Results.back().Restarted, c.Restarted) << c.Name;
        EXPECT_EQ(recorded.Results.back().RestartedBecause, c.Because) << c.Name;
        // Counted, not just looked for: a hand-back on top of the upgrade's own restart would give
        // two.
        EXPECT_EQ(std::count(bootloader->Commands.begin(), bootloader->Commands.end(), "S"), c.Restarted ? 1 : 0)
            << c.Name;
        // The hand-back line belongs to restarts after a cancel or a failure. A successful upgrade
        // restarts the receiver as its last step and must not log it.
        EXPECT_EQ(Logged(HandBackLine), c.Restarted && c.Because != RestartedBy::Upgrade) << c.Name;
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

// A failure before "W" is tried again from boot-mode entry, as often as asked; every attempt is
// told, and the result names the one it came from.
TEST_F(UpgradeRunTest, AFailureBeforeTheFlashCommandIsTriedAgain) {
    options.Reset = false;
    options.Retries = 2;
    bootloader->CountOffset = -1;
    // Uploads 1 and 2 are miscounted and the third is right. Two retries allow 1 + 2 = 3 attempts,
    // so the last one permitted is the one that succeeds.
    bootloader->LastFaultyUpload = 2;
    EXPECT_EQ(Run(), ExitSuccess);
    // Each pair is the attempt and the total. The first attempt is not announced, so the list
    // starts at 2 of 3.
    EXPECT_EQ(recorded.Attempts, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}}));
    EXPECT_TRUE(Logged("Trying again, attempt 3 of 3: nothing was written to the receiver's flash"));
    ASSERT_EQ(recorded.Results.size(), 1u);
    EXPECT_EQ(recorded.Results.back().Attempt, 3);
    // The full order of commands: each attempt begins again at "?", no "S" comes between attempts,
    // and "W" is sent once, only after a count that agrees.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "?", "R", "C", "?", "R", "C", "W", "S"}));
    EXPECT_EQ(LastErrLine(), "Upgrade complete: firmware flashed, receiver restarted");
}

TEST_F(UpgradeRunTest, TheLastAttemptsFailureIsTheResultAndTheReceiverIsHandedBackOnce) {
    options.Reset = false;
    options.Retries = 1;
    // No last faulty upload is set, so the second and final attempt fails like the first.
    bootloader->CountOffset = -1;
    EXPECT_EQ(Run(), ExitFailed);
    EXPECT_EQ(recorded.Results.back().Attempt, 2);
    EXPECT_EQ(recorded.Results.back().Reason, "count-differs");
    // The receiver is kept in its bootloader between the attempts and given back with one "S"
    // after the last, as a restart in between would undo the boot mode the next attempt needs.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "R", "C", "?", "R", "C", "S"}));
}

TEST_F(UpgradeRunTest, RestartBringsAReceiverInItsBootloaderBackIntoService) {
    EXPECT_EQ(Restart(), ExitSuccess);
    // Boot mode is entered first, since "S" is a bootloader command; nothing is uploaded, so
    // neither "R" nor "C" appears.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"?", "S"}));
    EXPECT_EQ(LastErrLine(), "Restart complete: the receiver runs its present firmware");
    ASSERT_EQ(recorded.Results.size(), 1u);
    EXPECT_TRUE(recorded.Results.back().Restarted);
    EXPECT_EQ(recorded.Results.back().RestartedBecause, RestartedBy::RestartCommand);
    EXPECT_FALSE(FakeSerial().Open);

    // The second half repeats the command on a silent line. SetUp must come before the fault is
    // set, because it replaces the bootloader.
    SetUp();
    errText.clear();
    recorded = TRecordingOutput();
    bootloader->AnswerPolls = false;
    EXPECT_EQ(Restart(), ExitFailed);
    // Without a greeting there is no bootloader known to be listening, so no "S" is sent and the
    // result must not report a restart.
    EXPECT_FALSE(Heard("S"));
    EXPECT_FALSE(recorded.Results.back().Restarted);
    EXPECT_EQ(LastErrLine(),
              "FAILED: Timeout while trying to establishing communication to bootloader. Boot mode was not "
              "established; nothing was uploaded.");
}

}  // namespace
