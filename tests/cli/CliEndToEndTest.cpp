// kavrin-upgrade-cli end to end: the built program against the simulated receiver on a
// pseudo-terminal, in real time. stdout must hold exactly the activity log, the exit status must
// tell the outcome, and the receiver must have got exactly what it should.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "tests/cli/CliProcess.h"

namespace {

using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RecordLines(const std::string& image) {
    int count = 0;
    std::istringstream in(image);
    for (std::string line; std::getline(in, line);) count += !line.empty() && line[0] == ':';
    return count;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class CliEndToEndTest : public ::testing::Test {
protected:
    // Starts the receiver with the given faults; the upload's record lines are saved for comparing.
    void StartReceiver(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--save-image", sim.Path("img.hex"), "--flash-seconds", "0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }

    std::vector<LoggedEvent> Events(const char* name) const {
        std::vector<LoggedEvent> found;
        for (const LoggedEvent& event : sim.Events())
            if (event.Is(name)) found.push_back(event);
        return found;
    }
    bool HeardCommand(const std::string& command) const {
        for (const LoggedEvent& event : Events("command"))
            if (event.Get("cmd") == command) return true;
        return false;
    }
    // The receiver logs events as they happen; the port's closing may trail the program's exit.
    bool PortClosedWithin(double seconds) const {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (!Events("port_closed").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The activity log of a run whose boot mode was established, from what the receiver answered.
    std::vector<std::string> BootLog() const {
        std::vector<std::string> log = {"Opening COM-port " + sim.PortPath()};
        for (const LoggedEvent& reply : Events("reply")) {
            const std::string text = reply.Get("text");
            if (text.size() > 10 && text[0] == '+') {
                log.push_back("Established communication: " + text);
                break;
            }
        }
        return log;
    }
    void AddUploadLog(std::vector<std::string>& log, const std::string& image, bool flash) const {
        for (const char* line : {"Flushing serial port", "Resetting DSP linecounter", "Uploading firmware..."})
            log.push_back(line);
        log.push_back(std::to_string(RecordLines(image)) + " lines uploaded");
        log.push_back("File uploaded OK");
        if (!flash) return;
        log.push_back("Flash command given");
        for (const LoggedEvent& reply : Events("reply"))
            if (reply.Get("text").rfind('-', 0) == 0) log.push_back("Status: " + reply.Get("text"));
        log.push_back("Flash succesful!");
    }

    // A small image of the given ends, written in the receiver's folder; for the tests that need
    // no built-in image, so that they run in a second or two.
    std::string WriteTestImage(const std::string& name, const std::string& lineEnd) const {
        std::string text;
        for (const std::string& line : kavrin::sim::test::MakeImageLines(0x80000000u, 240)) text += line + lineEnd;
        const std::string path = sim.Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string FirmwareImage = ReadFile(KAVRIN_FIRMWARE_HEX);
    std::string ResetImage = ReadFile(KAVRIN_FRAMRESET_HEX);
    SimProcess sim;
};

// Both actions, as the wizard's defaults: firmware, settings reset, the 25-second wait.
TEST_F(CliEndToEndTest, FullUpgradeSucceeds) {
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath()}, 120);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;

    std::vector<std::string> expected = BootLog();
    AddUploadLog(expected, FirmwareImage, true);
    AddUploadLog(expected, ResetImage, false);
    EXPECT_EQ(result.OutLines(), expected);
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ResetImage) << "the last upload is the reset image, unchanged";
    EXPECT_EQ(Events("flashed").size(), 1u);
    EXPECT_TRUE(HeardCommand("S"));

    for (const char* text : {"Uploading firmware...\n", "Flashing firmware...\n", "Clearing NVRAM\n",
                             "Erasing, Restarting and Reconfiguring...\n", "Success!\n"})
        EXPECT_TRUE(Contains(result.Err, text)) << text << "\n" << result.Err;
    EXPECT_FALSE(Contains(result.Err, "\r")) << "no animation when stderr is not a terminal";
    EXPECT_TRUE(PortClosedWithin(5));
}

TEST_F(CliEndToEndTest, FirmwareOnlySendsTheBuiltInFirmware) {
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--no-reset", "--quiet"}, 90);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0);
    std::vector<std::string> expected = BootLog();
    AddUploadLog(expected, FirmwareImage, true);
    EXPECT_EQ(result.OutLines(), expected);
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), FirmwareImage);
    EXPECT_EQ(result.Err, "") << "--quiet";
}

// A release engineer's build, with LF line ends: it goes out line by line with CR LF.
TEST_F(CliEndToEndTest, FirmwareFileIsSentInsteadOfTheBuiltInImage) {
    const std::string path = WriteTestImage("build.hex", "\n");
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--no-reset", "--firmware-file", path}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ReadFile(WriteTestImage("build-crlf.hex", "\r\n")));
}

TEST_F(CliEndToEndTest, MalformedFirmwareFileIsRefusedBeforeThePortIsOpened) {
    const std::string path = sim.Path("bad.hex");
    // Line 2's checksum is off by one.
    std::ofstream(path, std::ios::binary) << ":020000040000FA\r\n:0400000001020304F3\r\n:00000001FF\r\n";
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--firmware-file", path}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_TRUE(Contains(result.Err, path)) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "line 2")) << result.Err;
    EXPECT_EQ(result.Out, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

// An image of nothing but an address record and the end record would have the receiver erase its
// flash and write nothing: refused for either run, naming the file, before the port is touched.
TEST_F(CliEndToEndTest, ImageFilesWithoutDataAreRefusedBeforeThePortIsOpened) {
    const std::string path = sim.Path("empty.hex");
    std::ofstream(path, std::ios::binary) << ":020000040000FA\r\n:00000001FF\r\n";
    StartReceiver();
    for (const char* option : {"--firmware-file", "--reset-file"}) {
        const TCliResult result = RunCli({"--port", sim.PortPath(), option, path}, 30);
        ASSERT_TRUE(result.Exited) << option;
        EXPECT_EQ(result.ExitStatus, 2) << option;
        EXPECT_TRUE(Contains(result.Err, path + ": no data records")) << option << ": " << result.Err;
        EXPECT_EQ(result.Out, "") << option;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

TEST_F(CliEndToEndTest, LineCountMismatchFailsWithoutFlashing) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver({"--fault", "drop-line=5"});
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--firmware-file", path}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 1);
    const int lines = RecordLines(ReadFile(path));
    ASSERT_FALSE(result.OutLines().empty());
    EXPECT_EQ(result.OutLines().back(), "Mismatch: uploaded " + std::to_string(lines) + " lines; DSP reported " +
                                            std::to_string(lines - 1) + " lines received");
    EXPECT_FALSE(Contains(result.Out, "Flash succesful!"));
    EXPECT_FALSE(Contains(result.Err, "Success!"));
    EXPECT_FALSE(HeardCommand("W"));
    int lineCounterResets = 0;
    for (const LoggedEvent& event : Events("command")) lineCounterResets += event.Get("cmd") == "R";
    EXPECT_EQ(lineCounterResets, 1) << "no settings reset after the failed firmware run";
}

TEST_F(CliEndToEndTest, InterruptDuringTheUploadCancelsAndClosesThePort) {
    // At the real line rate the upload lasts minutes; the interrupt comes as soon as it has begun.
    StartReceiver({"--pace"});
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"--port", sim.PortPath()}));
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Uploading firmware...\n"); }, 30))
        << cli.SoFar().Out << cli.SoFar().Err;
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish(30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_TRUE(Contains(result.Err, "Cancelled\n")) << result.Err;
    EXPECT_FALSE(Contains(result.Err, "Clearing NVRAM"));
    EXPECT_TRUE(PortClosedWithin(5));
    EXPECT_FALSE(HeardCommand("C"));
}

TEST_F(CliEndToEndTest, SecondInterruptEndsAtOnce) {
    // "R" is answered only after 60 s: the first interrupt waits for the step to end, the second
    // does not.
    StartReceiver({"--fault", "r-silent=60"});
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"--port", sim.PortPath()}));
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Resetting DSP linecounter\n"); }, 30));
    cli.Signal(SIGTERM);
    ASSERT_TRUE(
        cli.WaitFor([](const TCliResult& r) { return Contains(r.Err, "Cancelling after the current step"); }, 5))
        << cli.SoFar().Err;
    const auto start = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish(10);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(PortClosedWithin(5)) << "the system released the port";
}

TEST_F(CliEndToEndTest, LineHangingUpIsAPortError) {
    StartReceiver({"--fault", "hang-up=200"});
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--no-reset"}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: port " + sim.PortPath() + " failed while")) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "the line hung up (input/output error)")) << result.Err;
}

TEST_F(CliEndToEndTest, MissingPortIsNamedInPlainWords) {
    const std::string port = sim.Path("no-such-port");
    const TCliResult result = RunCli({"--port", port}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: cannot open " + port + ": no such device")) << result.Err;
    EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"Opening COM-port " + port, "Error opening port " + port}));
}

TEST_F(CliEndToEndTest, BusyPortIsNamedInPlainWords) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver();
    TCliProcess first;
    ASSERT_TRUE(first.Start({"--port", sim.PortPath(), "--no-reset", "--firmware-file", path}));
    ASSERT_TRUE(first.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Established communication"); }, 30));
    const TCliResult second = RunCli({"--port", sim.PortPath()}, 30);
    EXPECT_EQ(second.ExitStatus, 4);
    EXPECT_TRUE(Contains(second.Err, "port busy: another program has it open")) << second.Err;
    EXPECT_EQ(first.Finish(60).ExitStatus, 0) << "the first program's run went on undisturbed";
}

// The only slow test: a receiver that never answers is given up after 60 seconds.
TEST_F(CliEndToEndTest, SilentReceiverIsGivenUpAfterAMinute) {
    StartReceiver({"--fault", "silent"});
    const TCliResult result = RunCli({"--port", sim.PortPath()}, 120);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.OutLines(),
              (std::vector<std::string>{"Opening COM-port " + sim.PortPath(),
                                        "Timeout while trying to establishing communication to bootloader"}));
    EXPECT_EQ(Occurrences(result.Err, "Please switch off the receiver"), 1u) << result.Err;
    EXPECT_TRUE(PortClosedWithin(5));
}

TEST_F(CliEndToEndTest, CommandLineMistakesAreUsageErrors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--port", "ttyS0", "--no-firmware", "--no-reset"},
                                                 {"--port", "ttyS0", "--no-firmware", "--firmware-file", "f.hex"},
                                                 {"--bogus"}}) {
        const TCliResult result = RunCli(args, 10);
        EXPECT_EQ(result.ExitStatus, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: ")) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
    const TCliResult version = RunCli({"--version"}, 10);
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out.rfind("kavrin-upgrade-cli 2.", 0), 0u) << version.Out;
    EXPECT_EQ(RunCli({"--list-ports"}, 10).ExitStatus, 0);
}

}  // namespace
