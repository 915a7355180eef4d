// The command line's run over the fake device, a scripted bootloader and the virtual clock: which
// exit status each outcome gives, what stderr says, and that the port ends closed without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/Options.h"
#include "cli/StatusDisplay.h"
#include "cli/TerminalView.h"
#include "cli/UpgradeRun.h"
#include "procedures/BootMode.h"
#include "procedures/UpgradeState.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"

namespace {

const std::string FirmwareImage = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
const std::string ResetImage = ":0400100005060708C6\r\n:00000001FF\r\n";

const std::string Port = "ttyUSB0";
const std::string Path = PortPathFor(Port);

// System error numbers as the platform's serial device reports them.
#ifdef _WIN32
constexpr uint32_t NoSuchDevice = 2;  // ERROR_FILE_NOT_FOUND
constexpr uint32_t PortInUse = 5;     // ERROR_ACCESS_DENIED
constexpr uint32_t LineHungUp = 31;   // ERROR_GEN_FAILURE
#else
constexpr uint32_t NoSuchDevice = ENOENT;
constexpr uint32_t PortInUse = EWOULDBLOCK;
constexpr uint32_t LineHungUp = EIO;
#endif

TResourceBlock BlockOf(const std::string& image) {
    return {reinterpret_cast<const uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
}

// A termination signal that "arrives" when the test's condition first holds while the loops let
// messages run.
class TTestCancel final : public TCancelSource {
public:
    bool CancelSignalled() const override { return Signalled; }
    void SetCancelAction(std::function<void()> action) override { Action = std::move(action); }

    bool Signalled = false;
    std::function<void()> Action;
};

class UpgradeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUpgradeState();
        ResetFakeSerial();
        bootloader = std::make_unique<TScriptedBootloader>();
        bootloader->FlashLineDelayMs = 100;
        options.Port = Port;
        VirtualHost().OnProcessMessages = [this] {
            if (onMessages) onMessages();
            if (signalWhen && signalWhen()) cancel.Signalled = true;
            if (cancel.Signalled && cancel.Action) cancel.Action();
        };
    }
    void TearDown() override { VirtualHost().OnProcessMessages = nullptr; }

    int Run() {
        return RunUpgrade(view, display, cancel, [](const char* type) {
            return BlockOf(std::string(type) == FirmwareImageType ? FirmwareImage : ResetImage);
        });
    }
    bool Logged(const std::string& line) const {
        return std::find(sink.LogLines.begin(), sink.LogLines.end(), line) != sink.LogLines.end();
    }
    bool Heard(const std::string& command) const {
        return std::find(bootloader->Commands.begin(), bootloader->Commands.end(), command) !=
               bootloader->Commands.end();
    }
    size_t Count(const std::string& text, const std::string& part) const {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    TVirtualHostScope host;
    TRecordingSink sink;
    TCliOptions options;
    std::string errText;  // what reached stderr
    TStatusDisplay display{TStatusDisplay::TMode::Plain, [this](const std::string& text) { errText += text; }, 80};
    TTestCancel cancel;
    TTerminalView view{options, display, [this] { return cancel.CancelSignalled(); }};
    std::unique_ptr<TScriptedBootloader> bootloader;
    std::function<bool()> signalWhen;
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
    EXPECT_NE(errText.find("Success!\n\nCompleted! Press Finish to terminate.\n"), std::string::npos);
    EXPECT_EQ(errText.find("Clearing NVRAM"), std::string::npos);
}

TEST_F(UpgradeRunTest, BothActionsSendBothImagesAndWaitForTheReceiver) {
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_EQ(bootloader->Image, ResetImage) << "the reset image follows the firmware";
    EXPECT_EQ(std::count(bootloader->Commands.begin(), bootloader->Commands.end(), "R"), 2);
    EXPECT_EQ(std::count(bootloader->Commands.begin(), bootloader->Commands.end(), "S"), 1);
    const size_t clearing = errText.find("Clearing NVRAM\n");
    ASSERT_NE(clearing, std::string::npos);
    EXPECT_NE(errText.find("Erasing, Restarting and Reconfiguring...\n", clearing), std::string::npos);
    EXPECT_GE(VirtualHost().Now(), 25000) << "the final wait ran";
    EXPECT_FALSE(FakeSerial().Open);
}

TEST_F(UpgradeRunTest, OnlyTheResetRunsWithNoFirmware) {
    options.Firmware = false;
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_FALSE(Heard("W"));
    EXPECT_EQ(bootloader->Image, ResetImage);
}

TEST_F(UpgradeRunTest, FailuresOfTheReceiverEndWithStatusOne) {
    const struct {
        const char* Name;
        std::function<void(TScriptedBootloader&)> Fault;
        const char* LastLine;
        bool FlashCommandSent;
    } cases[] = {
        {"silent bootloader", [](TScriptedBootloader& b) { b.AnswerPolls = false; },
         "Timeout while trying to establishing communication to bootloader", false},
        {"short greeting", [](TScriptedBootloader& b) { b.Greeting = "+BOOT\r\n"; },
         "Timeout while trying to establishing communication to bootloader", false},
        {"count mismatch", [](TScriptedBootloader& b) { b.CountOffset = -1; },
         "Mismatch: uploaded 3 lines; DSP reported 2 lines received", false},
        {"flash never verified", [](TScriptedBootloader& b) { b.FlashStatus = {"-Erasing Flash ROM...Ok\r\n"}; },
         "Time-out while flashing firmware!", true},
    };
    for (const auto& c : cases) {
        SetUp();
        sink.LogLines.clear();
        errText.clear();
        c.Fault(*bootloader);
        EXPECT_EQ(Run(), ExitFailed) << c.Name;
        ASSERT_FALSE(sink.LogLines.empty()) << c.Name;
        EXPECT_EQ(sink.LogLines.back(), c.LastLine) << c.Name;
        EXPECT_EQ(Heard("W"), c.FlashCommandSent) << c.Name;
        EXPECT_FALSE(Logged("Flash succesful!")) << c.Name;
        EXPECT_EQ(errText.find("Success!"), std::string::npos) << c.Name;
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
        bootloader->FirstFaultyUpload = c.Firmware ? 2 : 1;
        bootloader->AnswerCount = c.CountComes;
        bootloader->CountOffset = 1;
        int32_t failedAt = -1;  // the loop's pass that saw the failure
        onMessages = [&failedAt] {
            if (UploadState == UploadFailed && failedAt < 0) failedAt = VirtualHost().Now();
        };
        EXPECT_EQ(Run(), ExitFailed) << c.Name;
        ASSERT_FALSE(sink.LogLines.empty()) << c.Name;
        EXPECT_EQ(sink.LogLines.back(), c.LastLine) << c.Name;
        EXPECT_EQ(Logged("Flash succesful!"), c.Firmware) << c.Name;
        EXPECT_EQ(bootloader->Image, ResetImage) << c.Name << ": the reset image went out";
        EXPECT_FALSE(Heard("S")) << c.Name;
        EXPECT_NE(errText.find("Clearing NVRAM\n"), std::string::npos) << c.Name;
        EXPECT_EQ(errText.find("Success!"), std::string::npos) << c.Name;
        EXPECT_EQ(errText.find("Erasing, Restarting and Reconfiguring..."), std::string::npos) << c.Name;
        ASSERT_GE(failedAt, 0) << c.Name;
        EXPECT_EQ(VirtualHost().Now(), failedAt + 20) << c.Name << ": the loop's last pause, then no wait";
        EXPECT_FALSE(FakeSerial().Open) << c.Name;
    }
}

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
        FakeSerial().MissingPaths = {Path};
        FakeSerial().FailureErrno = c.Error;
        EXPECT_EQ(Run(), ExitPortError) << c.Error;
        EXPECT_NE(errText.find(c.Words), std::string::npos) << errText;
        // The activity log says what the wizard's would.
        EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port " + Path, "Error opening port " + Path}));
        EXPECT_TRUE(FakeSerial().Writes.empty());
    }
}

#ifdef __linux__
TEST_F(UpgradeRunTest, PermissionDeniedTellsHowToGetPermission) {
    FakeSerial().MissingPaths = {Path};
    FakeSerial().FailureErrno = EACCES;
    EXPECT_EQ(Run(), ExitPortError);
    EXPECT_EQ(Count(errText, "Join the 'dialout' group: sudo usermod -aG dialout $USER, then log in again."), 1u);
}
#endif

TEST_F(UpgradeRunTest, APortFailingDuringTheUploadEndsWithStatusFour) {
    auto listen = FakeSerial().OnWrite;
    FakeSerial().OnWrite = [listen](const std::string& bytes) {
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
    signalWhen = [] { return VirtualHost().Now() >= 2000; };
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_LT(VirtualHost().Now(), 3000) << "stopped after the current step";
    EXPECT_NE(errText.find("Cancelled\n"), std::string::npos);
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port " + Path}));
}

TEST_F(UpgradeRunTest, ASignalDuringTheUploadCancelsBeforeTheNextCommand) {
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
    signalWhen = [&passesAfterRestart] { return UploadState == 8 && ++passesAfterRestart >= 2; };
    EXPECT_EQ(Run(), ExitSuccess);
    EXPECT_NE(errText.find("The receiver is restarting"), std::string::npos);
    EXPECT_NE(errText.find("Success!"), std::string::npos);
}

}  // namespace
