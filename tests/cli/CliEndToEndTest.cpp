// kavrin-upgrade-cli end to end: the built program against the simulated receiver on a
// pseudo-terminal, in real time. stdout must hold exactly the activity log, the exit status must
// tell the outcome, and the receiver must have got exactly what it should.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/FileText.h"

namespace {

using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;

// Counts address and end records as well as data records, because each begins with a colon. The
// image of WriteTestImage() gives 242: one address record, 240 data records and the end record.
// Blank lines add nothing.
int RecordLines(const std::string& image) {
    int count = 0;
    std::istringstream in(image);
    for (std::string line; std::getline(in, line);) count += !line.empty() && line[0] == ':';
    return count;
}

// The last line of a text that ends in a line feed.
std::string LastLine(const std::string& text) {
    // The final character is cut off first, so that rfind finds the line feed before the last
    // line. For a text of one line rfind gives npos, and npos + 1 wraps to 0, which returns the
    // whole line.
    if (text.empty()) return "";
    const std::string lines = text.substr(0, text.size() - 1);
    return lines.substr(lines.rfind('\n') + 1);
}

// The search moves on by one character, so overlapping finds count too: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Holds a simulated receiver and the helpers that build the expected activity log from what that
// receiver logged. Google Test makes a new object for each test, so every test has its own folder,
// port and event log, and the simulator is stopped when the test ends. Across the tests, exit
// status 0 means success, 1 a failed run, 2 a refused command line or file, 3 a cancelled run and
// 4 a port error.
class CliEndToEndTest : public ::testing::Test {
protected:
    // Starts the receiver with the given faults; the upload's record lines are saved for comparing.
    void StartReceiver(std::vector<std::string> extra = {}) {
        // The extra options go last, after the ones every receiver gets here. img.hex is the file
        // that the tests compare with what they meant to send. A failed ASSERT leaves only this
        // helper: the calling test goes on.
        std::vector<std::string> args = {"--save-image", sim.Path("img.hex"), "--flash-seconds", "0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }

    // Reads the log file again on each call, which is what lets the waiting helpers below see new
    // events. The events come back in the order of the log.
    std::vector<LoggedEvent> Events(const char* name) const {
        std::vector<LoggedEvent> found;
        for (const LoggedEvent& event : sim.Events())
            if (event.Is(name)) found.push_back(event);
        return found;
    }
    // Compares the whole command, and looks through the whole log: a command from an earlier run
    // on the same receiver counts as heard too.
    bool HeardCommand(const std::string& command) const {
        for (const LoggedEvent& event : Events("command"))
            if (event.Get("cmd") == command) return true;
        return false;
    }
    // At the line's real rate "S" reaches the receiver after what was queued before it.
    bool HeardCommandWithin(const std::string& command, double seconds) const {
        // Returns as soon as the command is in the log, so a generous limit costs time only when
        // the command is missing. For the same reason it suits checks that a command came, not
        // checks that it stayed away.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (HeardCommand(command)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The receiver logs events as they happen; the port's closing may trail the program's exit.
    bool PortClosedWithin(double seconds) const {
        // Any port_closed in the log will do, also one from before the call. A test with several
        // runs on one receiver must not take it as proof that the latest run closed the port.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (!Events("port_closed").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The activity log of a run whose boot mode was established, from what the receiver answered.
    std::vector<std::string> BootLog() const {
        // Call it after the run: the greeting is taken from the receiver's own log, so the
        // expected text follows what was really answered. If there was no greeting, only the first
        // line comes back and the comparison in the test fails.
        std::vector<std::string> log = {"Opening COM-port " + sim.PortPath()};
        for (const LoggedEvent& reply : Events("reply")) {
            const std::string text = reply.Get("text");
            // Passes over replies of 10 characters or fewer, such as a lone "+", and takes the
            // first longer one. The break matters, since the program logs the established
            // communication once in these runs.
            if (text.size() > 10 && text[0] == '+') {
                log.push_back("Established communication: " + text);
                break;
            }
        }
        return log;
    }
    // Appends the lines of one upload in the order the program writes them. With flash false it
    // stops after the upload, as for the settings-reset image, which is uploaded but brings no
    // flash command.
    void AddUploadLog(std::vector<std::string>& log, const std::string& image, bool flash) const {
        for (const char* line : {"Flushing serial port", "Resetting DSP linecounter", "Uploading firmware..."})
            log.push_back(line);
        // The count covers all record lines, not just data: 242 for the small test image.
        log.push_back(std::to_string(RecordLines(image)) + " lines uploaded");
        log.push_back("File uploaded OK");
        if (!flash) return;
        log.push_back("Flash command given");
        // rfind with position 0 looks only at the start, so this picks the replies beginning with
        // "-". They come from the whole log: with two flashes on one receiver, the status lines of
        // both would be added.
        for (const LoggedEvent& reply : Events("reply"))
            if (reply.Get("text").rfind('-', 0) == 0) log.push_back("Status: " + reply.Get("text"));
        // Compared letter by letter with the program's output, so the spelling here has to stay
        // the same as the program's.
        log.push_back("Flash succesful!");
    }

    // After the restart the program listens; the simulated receiver's application talks at 9600.
    static void AddListenLog(std::vector<std::string>& log,
                             const std::string& heard = "The receiver is running: NMEA sentences at 9600 baud") {
        // Comes after the last upload of the run, because the program listens once, after the
        // restart. Pass another text for a receiver that is not heard talking NMEA.
        log.push_back("Listening for the receiver after its restart, sending nothing");
        log.push_back(heard);
    }

    // A small image of the given ends, written in the receiver's folder; for the tests that need
    // no built-in image, so that they run in a second or two.
    std::string WriteTestImage(const std::string& name, const std::string& lineEnd) const {
        // 240 records of 16 bytes fill 0x80000000 to 0x80000EFF, 3840 bytes. The same records come
        // out on every call, so two files written with different line ends differ in nothing else.
        std::string text;
        for (const std::string& line : kavrin::sim::test::MakeImageLines(0x80000000u, 240)) text += line + lineEnd;
        const std::string path = sim.Path(name);
        // Binary mode keeps the line ends as given. The stream is a temporary, closed at the end
        // of the statement, so the file is complete before a program is started on it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The same built-in images the program is expected to send, read from the source files named
    // by the build. They serve as the reference for uploads made without an image option.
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

    // Built only now, after the program has ended, because the greeting and status lines in it
    // come from the receiver's log of this run.
    std::vector<std::string> expected = BootLog();
    AddUploadLog(expected, FirmwareImage, true);
    // The second upload is expected without the flash lines. The single "flashed" event checked
    // below confirms it from the receiver's side.
    AddUploadLog(expected, ResetImage, false);
    AddListenLog(expected);
    EXPECT_EQ(result.OutLines(), expected);
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ResetImage) << "the last upload is the reset image, unchanged";
    EXPECT_EQ(Events("flashed").size(), 1u);
    EXPECT_TRUE(HeardCommand("S"));

    for (const char* text : {"Uploading firmware...\n", "Flashing firmware...\n", "Clearing NVRAM\n",
                             "Erasing, Restarting and Reconfiguring...\n", "Success!\n"})
        EXPECT_TRUE(Contains(result.Err, text)) << text << "\n" << result.Err;
    EXPECT_FALSE(Contains(result.Err, "\r")) << "no animation when stderr is not a terminal";
    EXPECT_FALSE(Contains(result.Err, "Press Finish")) << "a terminal has no Finish button";
    EXPECT_EQ(LastLine(result.Err), "Upgrade complete: firmware flashed, settings reset, receiver restarted");
    EXPECT_TRUE(PortClosedWithin(5));
}

// With --no-reset there is one upload, so the saved image is the firmware and not the reset image
// that would otherwise have replaced it. --quiet empties stderr but must leave the activity log on
// stdout as it is.
TEST_F(CliEndToEndTest, FirmwareOnlySendsTheBuiltInFirmware) {
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--no-reset", "--quiet"}, 90);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0);
    std::vector<std::string> expected = BootLog();
    AddUploadLog(expected, FirmwareImage, true);
    AddListenLog(expected);
    EXPECT_EQ(result.OutLines(), expected);
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), FirmwareImage);
    EXPECT_EQ(result.Err, "") << "--quiet";
}

// A release engineer's build, with LF line ends: it goes out line by line with CR LF.
TEST_F(CliEndToEndTest, FirmwareFileIsSentInsteadOfTheBuiltInImage) {
    const std::string path = WriteTestImage("build.hex", "\n");
    StartReceiver();
    const TCliResult result =
        RunCli({"--port", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    // The comparison file is written from the same records with CR LF ends. Equality therefore
    // shows that the line ends changed on the way and that no record did.
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ReadFile(WriteTestImage("build-crlf.hex", "\r\n")));
}

// The bytes of the second record, 04 00 00 00 01 02 03 04, sum to 0x0E, so its checksum would have
// to be F2; the file has F3. The error must name both the file and the line, and stdout stays
// empty because not even the opening of the port is logged.
TEST_F(CliEndToEndTest, MalformedFirmwareFileIsRefusedBeforeThePortIsOpened) {
    const std::string path = sim.Path("bad.hex");
    // Line 2's checksum is off by one.
    std::ofstream(path, std::ios::binary) << ":020000040000FA\r\n:0400000001020304F3\r\n:00000001FF\r\n";
    StartReceiver();
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--unsigned", "--firmware-file", path}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_TRUE(Contains(result.Err, path)) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "line 2")) << result.Err;
    EXPECT_EQ(result.Out, "");
    // Events reach the log from another process. The pause gives an unwanted port_open time to
    // appear before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

// An image of nothing but an address record and the end record would have the receiver erase its
// flash and write nothing: refused for either run, naming the file, before the port is touched.
TEST_F(CliEndToEndTest, ImageFilesWithoutDataAreRefusedBeforeThePortIsOpened) {
    const std::string path = sim.Path("empty.hex");
    std::ofstream(path, std::ios::binary) << ":020000040000FA\r\n:00000001FF\r\n";
    StartReceiver();
    // One file serves both options, since the check for data does not depend on which kind of
    // image it is. One receiver serves both passes too: the port_open check after the loop covers
    // them together.
    for (const char* option : {"--firmware-file", "--reset-file"}) {
        const TCliResult result = RunCli({"--port", sim.PortPath(), "--unsigned", option, path}, 30);
        ASSERT_TRUE(result.Exited) << option;
        EXPECT_EQ(result.ExitStatus, 2) << option;
        EXPECT_TRUE(Contains(result.Err, path + ": no data records")) << option << ": " << result.Err;
        EXPECT_EQ(result.Out, "") << option;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

// The receiver leaves one line out of its count, so of 242 lines sent it reports 241. The program
// must then neither flash nor go on to the settings reset, but restart the receiver with the
// firmware it has.
TEST_F(CliEndToEndTest, LineCountMismatchFailsWithoutFlashing) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver({"--fault", "drop-line=5"});
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--unsigned", "--firmware-file", path}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 1);
    const int lines = RecordLines(ReadFile(path));
    const std::vector<std::string> out = result.OutLines();
    // Guards the indexes below: with fewer than four lines, out.size() - 4 would wrap round to a
    // huge number.
    ASSERT_GE(out.size(), 4u);
    // Counted from the end, so the number of lines before the mismatch does not matter.
    EXPECT_EQ(out[out.size() - 4], "Mismatch: uploaded " + std::to_string(lines) + " lines; DSP reported " +
                                       std::to_string(lines - 1) + " lines received");
    EXPECT_EQ(out[out.size() - 3], "Restarting the receiver with its present firmware") << "nothing was flashed";
    // Then listened to, as after an upgrade's restart.
    EXPECT_EQ(out[out.size() - 2], "Listening for the receiver after its restart, sending nothing");
    EXPECT_EQ(out.back(), "The receiver is running: NMEA sentences at 9600 baud");
    EXPECT_TRUE(HeardCommandWithin("S", 5));
    EXPECT_FALSE(Contains(result.Out, "Flash succesful!"));
    EXPECT_FALSE(Contains(result.Err, "Success!"));
    EXPECT_FALSE(HeardCommand("W"));
    // Each upload begins with an "R", so a count of one shows that the second upload, the settings
    // reset, was never begun.
    int lineCounterResets = 0;
    for (const LoggedEvent& event : Events("command")) lineCounterResets += event.Get("cmd") == "R";
    EXPECT_EQ(lineCounterResets, 1) << "no settings reset after the failed firmware run";
}

TEST_F(CliEndToEndTest, InterruptDuringTheUploadCancelsAndClosesThePort) {
    // At the real line rate the upload lasts minutes; the interrupt comes as soon as it has begun.
    StartReceiver({"--pace"});
    // Run as a process of its own instead of through RunCli(), since the test has to act while the
    // program is still working.
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"--port", sim.PortPath()}));
    // The signal must not go out before the upload has begun, or the test would exercise a cancel
    // during boot-mode entry instead. Waiting for the text ties the signal to the program's
    // progress, not to the clock.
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
    // The wait is longer than elsewhere because the receiver paces its reading: what was queued on
    // the line before "S" has to pass first.
    EXPECT_TRUE(HeardCommandWithin("S", 10)) << "handed back: nothing was written to its flash\n" << sim.EventDump();
}

// The records of a --log file without their times: "exit    3" for "... exit    3".
std::vector<std::string> LogRecords(const std::string& text) {
    // The time takes 24 characters, as in YYYY-MM-DDThh:mm:ss.mmmZ, and a blank follows, so the
    // record's name begins at position 25. Lines of 25 characters or fewer are kept whole, so that
    // a malformed one shows up in a comparison.
    std::vector<std::string> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) records.push_back(line.size() > 25 ? line.substr(25) : line);
    return records;
}

// The length is compared first, because the subtraction would wrap for a text shorter than the
// end. An empty end fits every text; the cases below use that where the beginning already holds
// the whole result.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every ending leaves a complete record, written last: the result line on stderr, the result
// object on stdout with --json, the result and the exit status in the log; and the port is
// released. Signals go out on cues, each once stdout or stderr holds its text.
TEST_F(CliEndToEndTest, EveryEndingLeavesACompleteRecord) {
    // The images lie in the folder of the fixture's own simulator, which is not started in this
    // test. Each case starts a receiver of its own and only reads these files.
    const std::string image = WriteTestImage("build.hex", "\r\n");
    const std::string badImage = sim.Path("bad.hex");
    std::ofstream(badImage, std::ios::binary) << ":020000040000FA\r\n:0400000001020304F3\r\n:00000001FF\r\n";
    const std::string unopenableLog = sim.Path("no-such-dir/run.log");
    const std::string handedBack =
        "Nothing was written to its flash: the receiver was restarted with its present firmware.";
    // One row for each ending. Cues are worked through in order, each signal going out once its
    // text has been seen; a row without cues ends by itself. ResultBegins and ResultEnds frame the
    // last line on stderr, leaving room for wording in between, such as the port's name.
    const struct {
        const char* What;
        std::vector<std::string> Receiver;  // the simulator's options
        std::vector<std::string> Options;
        std::vector<std::pair<std::string, int>> Cues;
        int Status;
        std::string ResultBegins;
        std::string ResultEnds;
        bool PortOpened;
        // The receiver sees the port closed; after a hang-up it has given the program's end up.
        bool CloseSeen;
        std::string Log;  // the --log file, when not the usual one
    } cases[] = {
        {"a second SIGINT during the input flush, which may last 5 s",
         {"--fault", "flush-data"},
         {"--unsigned", "--firmware-file", image},
         {{"Flushing serial port", SIGINT}, {"Cancelling after the current step", SIGINT}},
         3,
         "CANCELLED. " + handedBack,
         "",
         true,
         true,
         ""},
        {"SIGTERM twice while the receiver restarts",
         {},
         {"--no-firmware"},
         {{R"("run":"restart")", SIGTERM}, {"The receiver is restarting; waiting", SIGTERM}},
         3,
         "CANCELLED after the upgrade was complete: settings reset, receiver restarted",
         "",
         true,
         true,
         ""},
        {"SIGHUP during the upload",
         {"--pace"},
         {},
         {{"Uploading firmware...", SIGHUP}},
         3,
         "CANCELLED. " + handedBack,
         "",
         true,
         true,
         ""},
        {"the line hanging up",
         {"--fault", "hang-up=100"},
         {"--unsigned", "--firmware-file", image},
         {},
         4,
         "FAILED: port ",
         "the line hung up (input/output error). The receiver was in its bootloader when the port failed; reconnect "
         "and run the upgrade again.",
         true,
         false,
         ""},
        {"a refused image",
         {},
         {"--unsigned", "--firmware-file", badImage},
         {},
         2,
         "FAILED: firmware file " + badImage,
         ". Nothing was sent to the receiver.",
         false,
         false,
         ""},
        {"a log that cannot be opened",
         {},
         {},
         {},
         2,
         "FAILED: cannot open the log file " + unopenableLog,
         ". Nothing was sent to the receiver.",
         false,
         false,
         unopenableLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A new receiver for every row, so that its event log tells of this run alone and a line
        // that hung up does not spoil the next row.
        SimProcess receiver;
        std::vector<std::string> receiverOptions = {"--flash-seconds", "0.1"};
        receiverOptions.insert(receiverOptions.end(), c.Receiver.begin(), c.Receiver.end());
        ASSERT_TRUE(receiver.Start(receiverOptions)) << receiver.Error();
        // Without a path of its own, the case logs into the folder of its receiver. That folder
        // goes when the receiver does, at the end of the pass, so the log is read before then.
        const std::string log = c.Log.empty() ? receiver.Path("run.log") : c.Log;
        std::vector<std::string> arguments = {"-p", receiver.PortPath(), "--json", "--log", log};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        TCliProcess cli;
        ASSERT_TRUE(cli.Start(arguments));
        auto lastSignal = std::chrono::steady_clock::now();
        for (const auto& [cue, signal] : c.Cues) {
            // The cue is looked for in both streams, since some cues are JSON text on stdout and
            // others are notices on stderr. `cue = cue` makes a copy for the lambda: a structured
            // binding cannot be captured by name before C++20.
            ASSERT_TRUE(cli.WaitFor(
                [cue = cue](const TCliResult& r) { return Contains(r.Out, cue) || Contains(r.Err, cue); }, 60))
                << cue << "\n"
                << cli.SoFar().Err;
            cli.Signal(signal);
            // Set again after every signal, so the limit below runs from the last one. The program
            // may take its time between a first and a second signal.
            lastSignal = std::chrono::steady_clock::now();
        }
        const TCliResult result = cli.Finish(60);
        // The steps under way (the flush, the receiver's restart) would have lasted seconds more.
        if (!c.Cues.empty()) {
            EXPECT_LT(std::chrono::steady_clock::now() - lastSignal, std::chrono::seconds(2));
        }
        ASSERT_TRUE(result.Exited) << result.Err;
        EXPECT_EQ(result.ExitStatus, c.Status) << result.Err;

        const std::string line = LastLine(result.Err);
        // rfind with position 0 can only match at the start, so a result of 0 means "begins with".
        EXPECT_EQ(line.rfind(c.ResultBegins, 0), 0u) << line;
        EXPECT_TRUE(EndsWith(line, c.ResultEnds)) << line;
        const std::vector<std::string> lines = result.OutLines();
        ASSERT_FALSE(lines.empty());
        // With false as the last argument, parse() returns a discarded value for bad text instead
        // of throwing. The is_object() check then turns it into an ordinary test failure that
        // shows the line.
        const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
        ASSERT_TRUE(last.is_object()) << lines.back();
        EXPECT_EQ(last["type"], "result");
        EXPECT_EQ(last["exit_status"], c.Status);
        EXPECT_EQ(last["text"], line) << "the same words on stderr and in the JSON lines";
        // Left out for the case whose log cannot be opened, as there is no file to read.
        if (c.Log.empty()) {
            const std::vector<std::string> records = LogRecords(ReadFile(log));
            ASSERT_GE(records.size(), 2u);
            // The result has to be the last record but one, with the same words as stderr, and the
            // exit status the very last. Record names are filled up to eight columns, hence two
            // blanks after "result" and four after "exit".
            EXPECT_EQ(records[records.size() - 2], "result  " + line);
            EXPECT_EQ(records.back(), "exit    " + std::to_string(c.Status));
        }
        bool opened = false;
        bool closed = false;
        // Where a close is expected, it may take up to 100 looks of 50 ms, 5 seconds. Otherwise
        // ten looks, half a second, are enough to show that no close is logged. Both flags keep
        // what any earlier look has found.
        for (int tries = 0; tries < 100 && !closed && (c.CloseSeen || tries < 10); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const LoggedEvent& event : receiver.Events()) {
                opened = opened || event.Is("port_open");
                closed = closed || event.Is("port_closed");
            }
        }
        EXPECT_EQ(opened, c.PortOpened);
        EXPECT_EQ(closed, c.CloseSeen) << "the port was released";
    }
}

// A cancel before "W" hands the receiver back to its station ("S"), for each way a run is
// stopped; after "W" it does not, and --leave-in-bootloader keeps it in its bootloader. Every
// record says so.
TEST_F(CliEndToEndTest, ACancelBeforeTheFlashCommandRestartsTheReceiver) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    // Three signals before and three after the flash command, so that no signal is handled
    // differently from the others, and one run that asks for the receiver to be left in its
    // bootloader.
    const struct {
        const char* What;
        int Signal;
        bool AfterFlashCommand;
        bool Leave;
    } cases[] = {
        {"SIGINT before W", SIGINT, false, false},
        {"SIGTERM before W", SIGTERM, false, false},
        {"SIGHUP before W", SIGHUP, false, false},
        {"SIGINT after W", SIGINT, true, false},
        {"SIGTERM after W", SIGTERM, true, false},
        {"SIGHUP after W", SIGHUP, true, false},
        {"SIGINT, left in its bootloader", SIGINT, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        SimProcess receiver;
        std::vector<std::string> receiverOptions = {"--flash-seconds", "0.1"};
        // Before "W": the upload at the real line rate lasts long enough to be interrupted. After
        // "W": a flash that never verifies keeps the run waiting.
        receiverOptions.insert(receiverOptions.end(),
                               {"--fault", c.AfterFlashCommand ? "flash-fails" : "r-silent=600"});
        ASSERT_TRUE(receiver.Start(receiverOptions)) << receiver.Error();
        const std::string log = receiver.Path("run.log");
        std::vector<std::string> arguments = {"-p",         receiver.PortPath(), "--json",          "--log", log,
                                              "--no-reset", "--unsigned",        "--firmware-file", image};
        if (c.Leave) arguments.push_back("--leave-in-bootloader");
        TCliProcess cli;
        ASSERT_TRUE(cli.Start(arguments));
        // Each cue belongs to the fault chosen above: the run is then held waiting, either for the
        // answer to "R" or for the flash to verify. The signal so arrives on the intended side of
        // "W" however fast the machine is.
        const std::string cue = c.AfterFlashCommand ? "Flash command given" : "Resetting DSP linecounter";
        ASSERT_TRUE(cli.WaitFor([&cue](const TCliResult& r) { return Contains(r.Out, cue); }, 60))
            << cli.SoFar().Err << receiver.EventDump();
        cli.Signal(c.Signal);
        const TCliResult result = cli.Finish(30);
        ASSERT_TRUE(result.Exited) << result.Err;
        EXPECT_EQ(result.ExitStatus, 3) << result.Err;
        // Everything below follows from this one value: the JSON fields, the last line on stderr,
        // the log record and what the receiver heard. A new case needs only its two flags set
        // right.
        const bool restarted = !c.AfterFlashCommand && !c.Leave;

        const nlohmann::json last = nlohmann::json::parse(result.OutLines().back(), nullptr, false);
        ASSERT_TRUE(last.is_object()) << result.Out;
        // "restarted" is there in either case, true or false. The reason and what was heard
        // afterwards are there only when a restart took place, so a reader of the JSON must not
        // count on them.
        EXPECT_EQ(last["restarted"], restarted);
        if (restarted) {
            EXPECT_EQ(last["restarted_because"], "cancelled");
            EXPECT_EQ(last["after_restart"]["heard"], "running") << "listened to after the hand-back";
            EXPECT_EQ(LastLine(result.Err),
                      "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present "
                      "firmware.");
        } else {
            EXPECT_FALSE(last.contains("restarted_because"));
            EXPECT_FALSE(last.contains("after_restart"));
            EXPECT_FALSE(Contains(LastLine(result.Err), "restarted")) << result.Err;
        }
        // Comparing with `restarted` checks both directions: the record must be there after a
        // hand-back and must be missing without one.
        EXPECT_EQ(Contains(ReadFile(log), " restart \"S\" sent (cancelled)\n"), restarted) << ReadFile(log);

        bool heard = false;
        // Up to 20 looks, 50 ms apart. Where no "S" is expected the whole second passes, which
        // gives a wrong one time to be logged.
        for (int tries = 0; tries < 20 && !heard; ++tries) {
            for (const LoggedEvent& event : receiver.Events())
                heard = heard || (event.Is("command") && event.Get("cmd") == "S");
            if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(heard, restarted) << receiver.EventDump();
    }
}

// A count that differs in the first upload only: with --retries 1 the second attempt, from
// boot-mode entry and "R", succeeds; every attempt is in the JSON lines and the transcript.
TEST_F(CliEndToEndTest, AWrongCountIsTriedAgain) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    // The count is wrong for one upload and right from then on, so one retry is enough to succeed.
    StartReceiver({"--fault", "wrong-count=1"});
    const std::string log = sim.Path("run.log");
    const TCliResult result = RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", image,
                                      "--retries", "1", "--json", "--log", log},
                                     60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ReadFile(image));
    // Two "R" but a single "W": both attempts uploaded the image, and only the one whose count
    // agreed went on to flash it.
    int resets = 0, flashes = 0;
    for (const LoggedEvent& event : Events("command")) {
        resets += event.Get("cmd") == "R";
        flashes += event.Get("cmd") == "W";
    }
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(flashes, 1);
    const std::vector<std::string> lines = result.OutLines();
    // Just one such object for two attempts, since the first is not announced. The object gives
    // the number of the attempt and the total, which is the retries plus one.
    EXPECT_EQ(Occurrences(result.Out, R"("type":"attempt")"), 1u) << result.Out;
    // Compared as raw text, so the order of the two keys counts here as well as their values.
    EXPECT_TRUE(Contains(result.Out, R"("attempt":2,"attempts":2)")) << result.Out;
    const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
    EXPECT_EQ(last["attempt"], 2);
    EXPECT_EQ(last["restarted_because"], "upgrade");
    const std::string transcript = ReadFile(log);
    EXPECT_TRUE(Contains(transcript, " attempt 2 of 2\n")) << transcript;
    EXPECT_TRUE(Contains(transcript, "Trying again, attempt 2 of 2")) << transcript;
}

// A receiver that does not come up for the first boot-mode entry (it needs longer than its
// minute): the second attempt finds it. Real time: a little over a minute.
TEST_F(CliEndToEndTest, ASilentFirstAttemptIsTriedAgain) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    // 62 seconds are just past the 60 after which boot-mode entry is given up. The first attempt
    // therefore times out, and the receiver comes up early in the second. A value under 60 would
    // let the first attempt succeed and leave the retry untested.
    StartReceiver({"--fault", "power-cycle=62"});
    const TCliResult result = RunCli(
        {"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", image, "--retries", "1", "--json"}, 140);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Out, "Timeout while trying to establishing communication to bootloader"));
    const nlohmann::json last = nlohmann::json::parse(result.OutLines().back(), nullptr, false);
    EXPECT_EQ(last["attempt"], 2);
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ReadFile(image));
}

// Never a retry once "W" went out.
TEST_F(CliEndToEndTest, NoRetryAfterTheFlashCommand) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    StartReceiver({"--fault", "flash-fails"});
    TCliProcess cli;
    // Three retries would allow four attempts, so there is plenty of room for a wrong retry to
    // show itself.
    ASSERT_TRUE(
        cli.Start({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", image, "--retries", "3"}));
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Verifying Flash ROM...FAILED"); }, 60));
    // A failed verification does not end the run: the program goes on waiting for the bootloader's
    // next status. The interrupt is what brings it to an end here.
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish(30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_FALSE(Contains(result.Out, "Trying again"));
    // Every attempt with an upload sends an "R", so one "R" means one attempt. The missing "S"
    // shows besides that the receiver is not restarted once its flash may be half written.
    int resets = 0;
    for (const LoggedEvent& event : Events("command")) resets += event.Get("cmd") == "R";
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(HeardCommand("S"));
}

// --restart: boot-mode entry, then "S"; the receiver runs its present firmware again.
TEST_F(CliEndToEndTest, RestartBringsTheReceiverBackIntoService) {
    StartReceiver();
    const TCliResult result = RunCli({"--restart", "-p", sim.PortPath(), "--json"}, 90);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(LastLine(result.Err), "Restart complete: the receiver runs its present firmware");
    EXPECT_TRUE(HeardCommandWithin("S", 5)) << "its last write, which the receiver may log after the program's end";
    // No "R" means that no upload was begun: the receiver goes back to work with the firmware it
    // already had.
    EXPECT_FALSE(HeardCommand("R"));
    const nlohmann::json last = nlohmann::json::parse(result.OutLines().back(), nullptr, false);
    EXPECT_EQ(last["restarted"], true);
    // A reason of its own, unlike the "upgrade" after a successful run and the "cancelled" after a
    // hand-back, so that the JSON tells the three apart.
    EXPECT_EQ(last["restarted_because"], "restart-command");
    EXPECT_EQ(last["after_restart"]["heard"], "running");
    EXPECT_TRUE(Contains(result.Err, "The receiver is running: NMEA sentences at 9600 baud.\n")) << result.Err;
    EXPECT_TRUE(PortClosedWithin(5));
}

// The terminal goes away: SIGHUP, and stderr can take no more. The run still ends as cancelled,
// and the log and the JSON lines get their records.
TEST_F(CliEndToEndTest, AHangUpOfTheTerminalStillLeavesTheRecords) {
    // Paced, so that the upload is still under way when the terminal is made to disappear.
    StartReceiver({"--pace"});
    const std::string log = sim.Path("run.log");
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"-p", sim.PortPath(), "--json", "--log", log}));
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Uploading firmware..."); }, 30));
    // Closed before the signal, so that the messages about the cancel already meet a stderr nobody
    // reads. In the other order they might get through first and the case would not be tested.
    cli.CloseErr();
    cli.Signal(SIGHUP);
    const TCliResult result = cli.Finish(30);
    ASSERT_TRUE(result.Exited) << "not ended by a signal";
    EXPECT_EQ(result.ExitStatus, 3);
    const nlohmann::json last = nlohmann::json::parse(result.OutLines().back(), nullptr, false);
    ASSERT_TRUE(last.is_object()) << result.OutLines().back();
    EXPECT_EQ(last["type"], "result");
    EXPECT_EQ(last["outcome"], "cancelled");
    const std::vector<std::string> records = LogRecords(ReadFile(log));
    ASSERT_GE(records.size(), 2u);
    // The text from the JSON line is compared with the log, since stderr is closed and cannot
    // serve as the reference here.
    EXPECT_EQ(records[records.size() - 2], "result  " + last["text"].get<std::string>());
    EXPECT_EQ(records.back(), "exit    3");
    EXPECT_TRUE(PortClosedWithin(5));
}

// A first interrupt while the bootloader keeps the run waiting (up to 50 minutes a status line
// while it flashes, up to 16:40 for an answer) ends that wait at once, and the run as cancelled.
TEST_F(CliEndToEndTest, AFirstInterruptEndsAWaitForTheBootloader) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    // Heard tells that the wait has begun, Notice that it has lasted long enough for the program
    // to explain it, and Result how it must end. The flash that fails is past "W", so its advice
    // is to keep the receiver powered; the other two end with a restart.
    const struct {
        const char* What;
        std::vector<std::string> Faults;
        std::string Heard;   // in the activity log once the wait has begun
        std::string Notice;  // on stderr once the wait has lasted past a healthy bootloader's time
        std::string Result;
    } cases[] = {
        {"a flash that fails",
         {"--fault", "flash-fails"},
         "Status: -Verifying Flash ROM...FAILED\n",
         "Flashing: the bootloader's last status \"-Verifying Flash ROM...FAILED\"; waiting up to 50:00 for the next. "
         "An interrupt (Ctrl-C) stops the wait.\n",
         "CANCELLED. The bootloader may still be writing its flash: leave the receiver powered for at least 50 "
         "minutes, then run the upgrade again."},
        {"endless data instead of the answer to R",
         {"--fault", "endless-data"},
         "Resetting DSP linecounter\n",
         "Resetting the line counter: waiting up to 16:40 for the bootloader's answer to \"R\". An interrupt (Ctrl-C) "
         "stops the wait.\n",
         "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present firmware."},
        {"a bootloader silent after R",
         {"--fault", "r-silent=600"},
         "Resetting DSP linecounter\n",
         "Resetting the line counter: waiting up to 16:40 for the bootloader's answer to \"R\". An interrupt (Ctrl-C) "
         "stops the wait.\n",
         "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present firmware."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        SimProcess receiver;
        std::vector<std::string> receiverOptions = {"--flash-seconds", "0.1"};
        receiverOptions.insert(receiverOptions.end(), c.Faults.begin(), c.Faults.end());
        ASSERT_TRUE(receiver.Start(receiverOptions)) << receiver.Error();
        TCliProcess cli;
        // The settings reset is not switched off, but no case gets that far: each is held up in
        // the firmware run.
        ASSERT_TRUE(cli.Start({"-p", receiver.PortPath(), "--unsigned", "--firmware-file", image}));
        ASSERT_TRUE(cli.WaitFor([&c](const TCliResult& r) { return Contains(r.Out, c.Heard); }, 60)) << cli.SoFar().Err;
        // The notice comes 10 s into a wait for an answer, 30 s into one for a status line.
        ASSERT_TRUE(cli.WaitFor([&c](const TCliResult& r) { return Contains(r.Err, c.Notice); }, 45))
            << cli.SoFar().Err;
        // Taken before the signal goes out, so the time measured covers the signal, the hand-back
        // where there is one, and the program's exit. Two seconds are far below the waits of many
        // minutes that the interrupt has to cut short.
        const auto signalled = std::chrono::steady_clock::now();
        cli.Signal(SIGINT);
        const TCliResult result = cli.Finish(30);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(result.Exited);
        EXPECT_EQ(result.ExitStatus, 3);
        EXPECT_LT(took, std::chrono::seconds(2));
        // The notice must come once in a wait and not be repeated for as long as it lasts.
        EXPECT_EQ(Occurrences(result.Err, c.Notice), 1u) << result.Err;
        EXPECT_TRUE(Contains(result.Err, "Cancelling: the wait for the bootloader ends now\n")) << result.Err;
        EXPECT_EQ(LastLine(result.Err), c.Result);
        bool restarted = false;
        for (int tries = 0; tries < 20 && !restarted; ++tries) {
            for (const LoggedEvent& event : receiver.Events())
                restarted = restarted || (event.Is("command") && event.Get("cmd") == "S");
            if (!restarted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The expectation is read from the result text: the word "restarted" stands in two of the
        // three. Rewording a result can therefore change what is expected of the receiver.
        EXPECT_EQ(restarted, Contains(c.Result, "restarted")) << "never after \"W\"";
    }
}

// The built-in firmware is sent here, and the line goes while the program is at work. The status
// is 4, the same as for a port that cannot be opened, and stderr names the port and the cause.
TEST_F(CliEndToEndTest, LineHangingUpIsAPortError) {
    StartReceiver({"--fault", "hang-up=200"});
    const TCliResult result = RunCli({"--port", sim.PortPath(), "--no-reset"}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: port " + sim.PortPath() + " failed while")) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "the line hung up (input/output error)")) << result.Err;
}

// No receiver is started: the name lies in the test's own folder, where nothing of that name
// exists. The activity log still gets both lines, the attempt to open the port and its failure.
TEST_F(CliEndToEndTest, MissingPortIsNamedInPlainWords) {
    const std::string port = sim.Path("no-such-port");
    const TCliResult result = RunCli({"--port", port}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: cannot open " + port + ": no such device")) << result.Err;
    EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"Opening COM-port " + port, "Error opening port " + port}));
}

// An adapter named by a serial number that no port present has: nothing is opened, and the ports
// seen are listed (a pseudo-terminal has no serial number).
TEST_F(CliEndToEndTest, UsbNameOfNoAdapterIsAUsageErrorListingThePortsSeen) {
    const TCliResult result = RunCli({"--port", "usb:KAVNOSUCH9"}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: --port usb:KAVNOSUCH9 matches no port; ")) << result.Err;
    // Either wording will do, because it depends on the machine running the test whether there are
    // serial ports to list.
    EXPECT_TRUE(Contains(result.Err, "ports seen:") || Contains(result.Err, "no serial ports are present"))
        << result.Err;
    EXPECT_EQ(result.Out, "");
}

TEST_F(CliEndToEndTest, BusyPortIsNamedInPlainWords) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver();
    TCliProcess first;
    ASSERT_TRUE(first.Start({"--port", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path}));
    // The first program must hold the port before the second tries it. Established communication
    // proves that; merely having started the process would leave a race between the two.
    ASSERT_TRUE(first.WaitFor([](const TCliResult& r) { return Contains(r.Out, "Established communication"); }, 30));
    const TCliResult second = RunCli({"--port", sim.PortPath()}, 30);
    EXPECT_EQ(second.ExitStatus, 4);
    EXPECT_TRUE(Contains(second.Err, "port busy: another program has it open")) << second.Err;
    // The second program has to be turned away without touching the line, or it would disturb the
    // upload in progress. That the first still ends with 0 shows it.
    EXPECT_EQ(first.Finish(60).ExitStatus, 0) << "the first program's run went on undisturbed";
}

// The only slow test: a receiver that never answers is given up after 60 seconds.
TEST_F(CliEndToEndTest, SilentReceiverIsGivenUpAfterAMinute) {
    StartReceiver({"--fault", "silent"});
    const TCliResult result = RunCli({"--port", sim.PortPath()}, 120);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 1);
    // The whole of stdout is compared: no upload lines may follow the timeout, nor a word about a
    // restart, as boot mode was never reached.
    EXPECT_EQ(result.OutLines(),
              (std::vector<std::string>{"Opening COM-port " + sim.PortPath(),
                                        "Timeout while trying to establishing communication to bootloader"}));
    // The request to switch the receiver off comes once, though polling goes on for a minute.
    EXPECT_EQ(Occurrences(result.Err, "Please switch off the receiver"), 1u) << result.Err;
    EXPECT_TRUE(
        Contains(result.Err, "While polling, the line carried nothing at all: check the cable, power and port.\n"))
        << result.Err;
    EXPECT_EQ(LastLine(result.Err),
              "FAILED: Timeout while trying to establishing communication to bootloader. Boot mode was not "
              "established; nothing was uploaded.");
    EXPECT_TRUE(PortClosedWithin(5));
}

TEST_F(CliEndToEndTest, CommandLineMistakesAreUsageErrors) {
    // Args is the complete command line and Says a part of the message it must bring. The first
    // row has no arguments at all. /dev/zero never ends, so that file has to be refused by its
    // size limit and not after reading it to the end.
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {{}, "kavrin-upgrade-cli: a port is needed: --port NAME (or --list-ports, --probe, --check-file, --info)\n"},
        {{"--port", "ttyS0", "--no-firmware", "--no-reset"}, "leave nothing to do"},
        {{"--port", "ttyS0", "--no-firmware", "--unsigned", "--firmware-file", "f.hex"}, "excludes"},
        {{"--bogus"}, "--bogus"},
        // Not a port error: the address is refused before any connection is tried.
        {{"--port", "rfc2217://127.0.0.1"}, "a device server is named rfc2217://HOST:PORT or socket://HOST:PORT"},
#ifndef _WIN32
        {{"--check-file", "/dev/zero"}, "/dev/zero: too large: at most 21474836 bytes can be uploaded\n"},
#endif
    };
    for (const auto& c : cases) {
        const TCliResult result = RunCli(c.Args, 10);
        EXPECT_EQ(result.ExitStatus, 2) << ::testing::PrintToString(c.Args);
        EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: ")) << result.Err;
        EXPECT_TRUE(Contains(result.Err, c.Says)) << result.Err;
        // Messages about mistakes go to stderr alone, so a script reading stdout gets nothing it
        // could take for an activity log.
        EXPECT_EQ(result.Out, "");
    }
    const TCliResult version = RunCli({"--version"}, 10);
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out.rfind("kavrin-upgrade-cli 2.", 0), 0u) << version.Out;
    EXPECT_EQ(RunCli({"--list-ports"}, 10).ExitStatus, 0);
}

// `kavrin-upgrade-cli ... | head -1`: the reader goes once it has its line. The upgrade must go on
// to its end, or the receiver would be left in its bootloader.
TEST_F(CliEndToEndTest, AClosedStdoutDoesNotStopTheUpgrade) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver();
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path}));
    // Waits for one complete line, as `head -1` would, and only then closes the reading end. The
    // writes that follow fail, and the program has to carry on without its stdout.
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "\n"); }, 30));
    cli.CloseOut();
    const TCliResult result = cli.Finish(60);
    ASSERT_TRUE(result.Exited) << "not ended by SIGPIPE";
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(Events("flashed").size(), 1u);
    EXPECT_TRUE(HeardCommand("S")) << "the receiver was restarted";
    EXPECT_EQ(LastLine(result.Err), "Upgrade complete: firmware flashed, receiver restarted");
}

// --json: every line one object; the log lines are the activity log; the last is the result.
// Once the command line is understood, a refused run still ends its JSON lines with the result, so
// that a caller reading the last line gets the program's own words; the receiver is never touched.
TEST_F(CliEndToEndTest, RefusedRunsEndTheirJsonLinesWithTheResult) {
    const std::string emptyImage = sim.Path("empty.hex");
    std::ofstream(emptyImage, std::ios::binary) << ":020000040000FA\r\n:00000001FF\r\n";
    StartReceiver();
    // Both rows fail after the command line was understood: one on the log file, one on the image.
    // `named` is the path that the messages must contain, so that the caller learns which file was
    // at fault.
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string named;
    } cases[] = {
        {"a log that cannot be opened", {"--log", sim.Path("no-such-dir/run.log")}, sim.Path("no-such-dir/run.log")},
        {"an image without data", {"--unsigned", "--firmware-file", emptyImage}, emptyImage},
    };
    for (const auto& refused : cases) {
        std::vector<std::string> arguments = {"-p", sim.PortPath(), "--json"};
        arguments.insert(arguments.end(), refused.options.begin(), refused.options.end());
        const TCliResult result = RunCli(arguments, 30);
        ASSERT_TRUE(result.Exited) << refused.what;
        EXPECT_EQ(result.ExitStatus, 2) << refused.what;
        const std::vector<std::string> lines = result.OutLines();
        ASSERT_FALSE(lines.empty()) << refused.what;
        const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
        ASSERT_TRUE(last.is_object()) << refused.what << ": " << lines.back();
        EXPECT_EQ(last["type"], "result") << refused.what;
        EXPECT_EQ(last["outcome"], "usage") << refused.what;
        EXPECT_EQ(last["exit_status"], 2) << refused.what;
        // The name has to be in the JSON text as well as on stderr, since a caller may be reading
        // just one of them.
        EXPECT_TRUE(Contains(last["text"].get<std::string>(), refused.named)) << refused.what << ": " << last;
        EXPECT_TRUE(Contains(result.Err, refused.named)) << refused.what << ": " << result.Err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

TEST_F(CliEndToEndTest, JsonLinesCarryTheWholeRun) {
    const std::string path = WriteTestImage("build.hex", "\r\n");
    StartReceiver();
    const TCliResult result =
        RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path, "--json"}, 60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    std::vector<nlohmann::json> objects;
    // Every line must parse by itself and carry a time in UTC with milliseconds. One stray line of
    // plain text on stdout would fail here.
    for (const std::string& line : result.OutLines()) {
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
        ASSERT_TRUE(objects.back().is_object()) << line;
        EXPECT_TRUE(std::regex_match(objects.back()["time"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
            << line;
    }
    ASSERT_GE(objects.size(), 3u);
    EXPECT_EQ(objects.front()["type"], "start");
    EXPECT_EQ(objects.front()["port"], sim.PortPath());
    // The start names the image sent, in the figures --check-file gives for the same file.
    const nlohmann::json& images = objects.front()["images"];
    // With --no-reset the start lists the firmware alone.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]["run"], "firmware");
    EXPECT_EQ(images[0]["source"], path);
    EXPECT_EQ(images[0]["size"], ReadFile(path).size());
    const TCliResult check = RunCli({"--check-file", path, "--unsigned"}, 30);
    // --check-file fills its labels up to 16 columns, so "record lines", 12 characters long, gets
    // four blanks and "data bytes" gets six. The line feed at the end keeps a figure from matching
    // the first digits of a longer one.
    for (const auto& [field, figure] :
         {std::pair<const char*, const char*>{"record_lines", "record lines"}, {"data_bytes", "data bytes"}})
        EXPECT_TRUE(Contains(check.Out, std::string(figure) + std::string(16 - std::string(figure).size(), ' ') +
                                            std::to_string(images[0][field].get<int64_t>()) + "\n"))
            << field << "\n"
            << check.Out;
    EXPECT_TRUE(Contains(check.Out, "CRC-32 of data  " + images[0]["crc32"].get<std::string>() + "\n")) << check.Out;
    // What was heard after the restart is held to its cases in the test after this one.
    nlohmann::json resultObject = objects.back();
    // resultObject is a copy, so taking a field out of it leaves the object in `objects` whole.
    EXPECT_EQ(resultObject["after_restart"]["heard"], "running");
    resultObject.erase("after_restart");
    // Compared as a whole, so a field added to the result fails here until it is listed. The time
    // cannot be foreseen and is taken from the object itself; its form was checked in the loop
    // above.
    EXPECT_EQ(resultObject, (nlohmann::json{{"type", "result"},
                                            {"time", objects.back()["time"]},
                                            {"outcome", "success"},
                                            {"exit_status", 0},
                                            {"text", "Upgrade complete: firmware flashed, receiver restarted"},
                                            {"restarted", true},
                                            {"restarted_because", "upgrade"},
                                            {"attempt", 1}}));
    std::vector<std::string> log;
    int progress = 0;
    // The "log" objects in their order must give the same activity log that a run without --json
    // prints. Progress objects may come in any number above zero.
    for (const nlohmann::json& object : objects) {
        if (object["type"] == "log") log.push_back(object["text"]);
        if (object["type"] != "progress") continue;
        ++progress;
        EXPECT_EQ(object["run"], "firmware");
        // Progress is measured in bytes of the file, not in lines: 10830 for this image with its
        // CR LF ends.
        EXPECT_EQ(object["total"], ReadFile(path).size());
    }
    std::vector<std::string> expected = BootLog();
    AddUploadLog(expected, ReadFile(path), true);
    AddListenLog(expected);
    EXPECT_EQ(log, expected);
    EXPECT_GT(progress, 0);
    EXPECT_TRUE(Contains(result.Err, "Upgrade complete")) << "stderr stays for people";
}

// After "S" the program listens without sending: the receiver's application talking NMEA at its
// default rate ends the listening within a couple of seconds; a receiver that stays quiet gets the
// whole 10 s and the advice. The upgrade succeeds either way.
TEST_F(CliEndToEndTest, TheResultTellsWhatWasHeardAfterTheRestart) {
    // Baud is a JSON value so that it can be the number 9600 or null, which is what the result
    // holds when nothing was heard.
    const struct {
        const char* Name;
        std::vector<std::string> Faults;
        const char* Heard;
        nlohmann::json Baud;
        bool Nmea;
        std::string Text;
    } cases[] = {
        {"running", {}, "running", 9600, true, "The receiver is running: NMEA sentences at 9600 baud"},
        {"silent-after-restart",
         {"--fault", "silent-after-restart"},
         "nothing",
         nullptr,
         false,
         "Nothing heard from the receiver after its restart: it may be silent until asked; check it before leaving "
         "the station"},
    };
    const std::string path = WriteTestImage("build.hex", "\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Does nothing on the first pass, when no receiver runs yet. On the second it ends the
        // first receiver before another is started in the same folder.
        sim.Stop();
        StartReceiver(c.Faults);
        // Counted after the start, so that the check below asks for commands from this run,
        // whatever the log already held.
        const size_t commandsBefore = Events("command").size();
        const TCliResult result =
            RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path, "--json"}, 60);
        ASSERT_TRUE(result.Exited);
        EXPECT_EQ(result.ExitStatus, 0) << result.Err;
        const nlohmann::json last = nlohmann::json::parse(result.OutLines().back(), nullptr, false);
        ASSERT_TRUE(last.is_object());
        EXPECT_EQ(last["outcome"], "success") << "the outcome stands";
        const nlohmann::json& heard = last["after_restart"];
        EXPECT_EQ(heard["heard"], c.Heard) << last;
        EXPECT_EQ(heard["baud"], c.Baud) << last;
        EXPECT_EQ(heard["nmea"], c.Nmea) << last;
        EXPECT_EQ(heard["cut_short"], false) << last;
        EXPECT_EQ(heard["text"], c.Text);
        const int64_t listenedMs = heard["listened_ms"].get<int64_t>();
        // One NMEA sentence is enough to end the listening, well before the full time. A quiet
        // receiver gets the whole 10 seconds, with half a second allowed for the program's own
        // timing.
        if (c.Nmea) {
            EXPECT_LT(listenedMs, 6000) << "ended on the first sentence";
        } else {
            EXPECT_GE(listenedMs, 10000);
            EXPECT_LT(listenedMs, 10500);
        }
        EXPECT_TRUE(Contains(result.Err, c.Text + ".\n")) << result.Err;
        ASSERT_TRUE(PortClosedWithin(5));
        const std::vector<LoggedEvent> commands = Events("command");
        ASSERT_GT(commands.size(), commandsBefore);
        EXPECT_EQ(commands.back().Get("cmd"), "S") << "nothing was sent after the restart";
        size_t afterRestart = 0;
        bool restarted = false;
        // Looks for reads logged after the "S" command. Such a read may hold the rest of that
        // command's line end, so a lone CR, a lone LF or both together are not counted; any other
        // bytes are.
        for (const LoggedEvent& event : sim.Events()) {
            if (event.Is("command") && event.Get("cmd") == "S") restarted = true;
            if (!restarted || !event.Is("rx")) continue;
            std::string hex = event.Get("hex");
            // Brought to lower case so that the comparison does not depend on how the log writes
            // its hex digits.
            for (char& digit : hex) digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
            // The end of "S"'s own line may come in a read of its own.
            if (hex != "0a" && hex != "0d" && hex != "0d0a") ++afterRestart;
        }
        EXPECT_EQ(afterRestart, 0u) << "not a byte reached the receiver after \"S\"";
    }
}

// --log: appended session after session, every line with its time, for the support desk.
TEST_F(CliEndToEndTest, SessionLogIsAppendedWithATimeOnEveryLine) {
    const std::string image = WriteTestImage("build.hex", "\r\n");
    const std::string log = sim.Path("support.log");
    StartReceiver();
    const TCliResult first =
        RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", image, "--log", log}, 60);
    EXPECT_EQ(first.ExitStatus, 0) << first.Err;
    // The second session fails at the port, which shows two things at once: the file is added to
    // and not replaced, and a failed run leaves its record as well.
    const TCliResult second = RunCli({"-p", sim.Path("no-such-port"), "--log", log}, 30);
    EXPECT_EQ(second.ExitStatus, 4);

    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        // Each line needs a time, a record name in small letters, at least one blank and then some
        // text. The pattern must match the whole line, so an empty record or a continuation line
        // without a time fails.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [a-z]+ +\S.*)")))
            << line;
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(Occurrences(text, " start   kavrin-upgrade-cli 2."), 2u) << "both sessions, the first kept";
    EXPECT_TRUE(Contains(text, " command kavrin-upgrade-cli -p " + sim.PortPath() +
                                   " --no-reset --unsigned --firmware-file " + image + " --log " + log + "\n"));
    EXPECT_TRUE(Contains(text, " port    " + sim.PortPath() + " (" + sim.PortPath() + ")\n"));
    // What the user saw on stdout must be found again in the session log, every line as a "log"
    // record.
    for (const std::string& logLine : first.OutLines())
        EXPECT_TRUE(Contains(text, " log     " + logLine + "\n")) << logLine;
    for (const char* action : {" action  Uploading firmware...\n", " action  Flashing firmware...\n",
                               " notice  Trying to enter boot mode... please wait...\n", " status  Waiting for '+' ("})
        EXPECT_TRUE(Contains(text, action)) << action;
    EXPECT_TRUE(Contains(text, " result  Upgrade complete: firmware flashed, receiver restarted\n exit    0\n") ||
                Contains(text, " result  Upgrade complete: firmware flashed, receiver restarted\n"));
    EXPECT_TRUE(Contains(text, " exit    0\n"));
    EXPECT_TRUE(
        Contains(text, " error   kavrin-upgrade-cli: cannot open " + sim.Path("no-such-port") + ": no such device\n"));
    EXPECT_TRUE(Contains(text, " exit    4\n"));
    // The last line of the file belongs to the second session, so the failed run closed its record
    // properly too.
    EXPECT_EQ(lines.back().substr(25), "exit    4");
}

// Nothing is started here and no port is named, so these commands have to work from files alone. A
// sound file is described on stdout; a refused one leaves stdout empty and puts the reason on
// stderr.
TEST_F(CliEndToEndTest, CheckFileAndInfoNeedNoReceiver) {
    const std::string sound = WriteTestImage("build.hex", "\n");
    const TCliResult check = RunCli({"--check-file", sound, "--unsigned"}, 30);
    EXPECT_EQ(check.ExitStatus, 0) << check.Err;
    EXPECT_EQ(check.OutLines().front(), sound + ": a sound Intel HEX image");
    EXPECT_TRUE(Contains(check.Out, "  record lines    " + std::to_string(RecordLines(ReadFile(sound))) + "\n"));
    // The range begins at the base address that WriteTestImage() uses, so changing that base means
    // changing this text.
    EXPECT_TRUE(Contains(check.Out, "  address ranges  0x80000000-"));
    EXPECT_TRUE(Contains(check.Out, "  CRC-32 of data  0x"));

    const std::string empty = sim.Path("empty.hex");
    std::ofstream(empty, std::ios::binary) << ":020000040000FA\r\n:00000001FF\r\n";
    const TCliResult refused = RunCli({"--check-file", empty, "--unsigned"}, 30);
    EXPECT_EQ(refused.ExitStatus, 2);
    EXPECT_EQ(refused.Out, "");
    EXPECT_TRUE(Contains(refused.Err, empty + ": no data records")) << refused.Err;

    const TCliResult info = RunCli({"--info"}, 30);
    EXPECT_EQ(info.ExitStatus, 0);
    EXPECT_EQ(info.Out.rfind("kavrin-upgrade-cli 2.", 0), 0u);
    for (const char* part : {"Built-in firmware image:", "Built-in settings-reset image:", "Release notes:"})
        EXPECT_TRUE(Contains(info.Out, part)) << part;
    // Both sizes are compared with the files the fixture read, which ties the built-in images to
    // their sources byte for byte in length.
    EXPECT_TRUE(Contains(info.Out, "  image size      " + std::to_string(FirmwareImage.size()) + " bytes\n"));
    EXPECT_TRUE(Contains(info.Out, "  image size      " + std::to_string(ResetImage.size()) + " bytes\n"));
}

// An image whose data lies where the built-in image of its kind never writes is the other kind:
// refused before the port is opened.
TEST_F(CliEndToEndTest, AnImageOfTheOtherKindIsRefusedBeforeThePortOpens) {
    StartReceiver();
    // Each row gives the built-in image of one kind to the option for the other. The refusal must
    // name the address where the foreign data begins: 0xC0000000 for the reset image, 0x80000000
    // for the firmware.
    const struct {
        std::vector<std::string> Arguments;
        std::string Refusal;
    } cases[] = {
        {{"--no-reset", "--unsigned", "--firmware-file", KAVRIN_FRAMRESET_HEX},
         "FAILED: firmware file " + std::string(KAVRIN_FRAMRESET_HEX) + ": its data at 0xC0000000-"},
        {{"--no-firmware", "--unsigned", "--reset-file", KAVRIN_FIRMWARE_HEX},
         "FAILED: settings-reset file " + std::string(KAVRIN_FIRMWARE_HEX) + ": its data at 0x80000000-"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-p", sim.PortPath()};
        args.insert(args.end(), c.Arguments.begin(), c.Arguments.end());
        const TCliResult refused = RunCli(args, 30);
        EXPECT_EQ(refused.ExitStatus, 2) << refused.Err;
        EXPECT_TRUE(Contains(refused.Err, c.Refusal)) << refused.Err;
        EXPECT_TRUE(Contains(refused.Err, "Nothing was sent to the receiver.")) << refused.Err;
    }
    EXPECT_TRUE(Events("port_open").empty()) << "the receiver's port was never opened";
}

// Blank lines after the end record, as editors leave them: the file is sound and they are not sent.
TEST_F(CliEndToEndTest, BlankLinesAfterTheEndRecordAreNotSent) {
    StartReceiver();
    const std::string image = WriteTestImage("t.hex", "\r\n");
    // Read before the blank lines are added, so this is the text expected at the receiver.
    const std::string sent = ReadFile(image);
    // Adds three kinds of blank line: one with a CR LF end, one of two blanks and one that is
    // empty. Append mode keeps the records already in the file.
    std::ofstream(image, std::ios::binary | std::ios::app) << "\r\n  \n\n";
    const TCliResult check = RunCli({"--check-file", image, "--unsigned"}, 30);
    EXPECT_EQ(check.ExitStatus, 0) << check.Err;
    const TCliResult run = RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", image}, 60);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), sent);
}

// --probe listens at each rate, then sends one poll at 115200 baud and nothing else, and says
// what the line carried at each.
TEST_F(CliEndToEndTest, ProbeListensThenSendsOnePoll) {
    StartReceiver({"--nmea"});
    const TCliResult talking = RunCli({"--probe", "-p", sim.PortPath()}, 60);
    ASSERT_TRUE(talking.Exited);
    EXPECT_EQ(talking.ExitStatus, 0) << talking.Err;
    // Asserted because the lines are then taken by index. Four lines tell of listening, with 9600
    // baud as the second, and the fifth tells of the poll.
    ASSERT_EQ(talking.OutLines().size(), 5u) << talking.Out;
    EXPECT_EQ(talking.OutLines()[4].rfind(" 115200 baud after one \"?\": ", 0), 0u) << talking.Out;
    EXPECT_EQ(talking.OutLines()[1].rfind("   9600 baud: ", 0), 0u) << talking.Out;
    EXPECT_TRUE(Contains(talking.OutLines()[1], "lines that were not the bootloader's greeting")) << talking.Out;
    EXPECT_TRUE(Contains(talking.OutLines()[1], "$GPZDA")) << talking.Out;
    EXPECT_TRUE(Contains(talking.OutLines()[1], "so the receiver runs its application")) << talking.Out;
    // The poll may arrive in several reads, so their bytes are joined before comparing: 3f 0d 0a
    // is "?" with CR LF. The rate is checked on every read, which shows that nothing was sent
    // while listening at the other rates.
    std::string sent;
    for (const LoggedEvent& rx : Events("rx")) {
        EXPECT_EQ(rx.Get("baud"), "115200");
        sent += rx.Get("hex");
    }
    EXPECT_EQ(sent, "3f0d0a") << "one poll and nothing else";
    EXPECT_TRUE(PortClosedWithin(5));
}

// A receiver left waiting in its bootloader (here by an upload whose count failed) is silent
// until polled; the probe's poll finds it.
TEST_F(CliEndToEndTest, ProbeFindsAReceiverWaitingInItsBootloader) {
    StartReceiver({"--fault", "wrong-count"});
    // Without --leave-in-bootloader the program would restart the receiver after the wrong count,
    // and the probe would find it running its application. The status of 1 is asserted because the
    // rest of the test depends on this failure.
    const TCliResult failed = RunCli({"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file",
                                      WriteTestImage("t.hex", "\r\n"), "--leave-in-bootloader"},
                                     60);
    ASSERT_EQ(failed.ExitStatus, 1) << failed.Err;
    // Meets the same receiver process, still in the state the failed upload left it in.
    const TCliResult probe = RunCli({"--probe", "-p", sim.PortPath()}, 60);
    EXPECT_EQ(probe.ExitStatus, 0) << probe.Err;
    ASSERT_EQ(probe.OutLines().size(), 5u) << probe.Out;
    EXPECT_EQ(probe.OutLines()[4], " 115200 baud after one \"?\": a receiver waiting in its bootloader answered");
    EXPECT_EQ(LastLine(probe.Err), "A receiver waiting in its bootloader answered.");
}

TEST_F(CliEndToEndTest, ProbeOfASilentLineSaysSoAndFails) {
    StartReceiver({"--fault", "silent"});
    const TCliResult silent = RunCli({"--probe", "--port", sim.PortPath()}, 60);
    ASSERT_TRUE(silent.Exited);
    EXPECT_EQ(silent.ExitStatus, 1);
    for (const std::string& line : silent.OutLines())
        EXPECT_NE(line.find(": nothing at all: check the cable, power and port"), std::string::npos) << line;
    // The loop above would pass on empty output; the number of lines makes sure that all four
    // rates and the poll were reported.
    EXPECT_EQ(silent.OutLines().size(), 5u) << silent.Out;
    EXPECT_EQ(LastLine(silent.Err),
              "The line is silent at every rate and after the poll: check the cable, power and port.");
}

}  // namespace
