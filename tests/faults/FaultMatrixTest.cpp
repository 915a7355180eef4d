// The fault matrix: the command line against the simulated receiver with every fault it offers,
// each row stating the expected outcome. Across the whole matrix: no run reports success unless
// the receiver flashed exactly the embedded firmware, nothing crashes, and the port is released at
// the end of every run. The long limits (60 s, 1000 s, 3000 s) are covered on the virtual clock in
// the unit tests; here a run that would wait them out is cancelled instead (Ctrl-C, or twice when
// the current step itself waits), and must then report no success either. A settings reset that
// fails ends the run at once: no success, and not the 25-second wait. A run that ends before the
// flash command with boot mode held hands the receiver back with "S"; no other failure restarts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "procedures/EmbeddedImages.h"
#include "sim/driver/SimProcess.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/FileText.h"

namespace {

using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;

enum class TStop {
    None,       // the run ends by itself
    CancelOnce  // one SIGINT: a cancel after the current step, or at once in a wait for the bootloader
};

struct TFaultRow {
    const char* Name;
    std::vector<std::string> Faults;  // simulator options
    std::string StopWhen;             // stdout text after which the stop is sent ("" = at once)
    TStop Stop;
    int ExitStatus;
    std::string Reason;                                 // the result record's reason ("" after a success)
    std::string LastLogLine;                            // the activity log's last line ("" = no expectation)
    bool ReceiverHearsFlash;                            // whether "W" reached the receiver
    std::vector<std::string> Actions = {"--no-reset"};  // the command line's choice of runs
    // Boot mode held and nothing was written to the flash: the run's end restarts the receiver with
    // its present firmware ("S"), after LastLogLine.
    bool HandedBack = false;
};

void PrintTo(const TFaultRow& row, std::ostream* out) { *out << row.Name; }

// In LastLogLine, {port} stands for the port path, {firmware} and {reset} for the record lines of
// the embedded images, {reset+1} for one more; {running} for what a success ends with, the
// receiver heard talking after its restart.
const TFaultRow Matrix[] = {
    {"NoFault", {}, "", TStop::None, 0, "", "{running}", true},
    {"SilentReceiver",
     {"--fault", "silent"},
     "Opening COM-port",
     TStop::CancelOnce,
     3,
     "cancelled",
     "Opening COM-port {port}",
     false},
    {"PowerCycleNeeded", {"--fault", "power-cycle=11"}, "", TStop::None, 0, "", "{running}", true},
    {"ShortGreeting",
     {"--fault", "short-greeting"},
     "Opening COM-port",
     TStop::CancelOnce,
     3,
     "cancelled",
     "Opening COM-port {port}",
     false},
    {"ChatterBeforeGreeting", {"--fault", "chatter"}, "", TStop::None, 0, "", "{running}", true},
    {"ResetUnansweredForAWhile", {"--fault", "r-silent=3"}, "", TStop::None, 0, "", "{running}", true},
    {"DroppedLine",
     {"--fault", "drop-line=5"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {firmware} lines; DSP reported {firmware-1} lines received",
     false,
     {"--no-reset"},
     true},
    {"CorruptedLine",
     {"--fault", "corrupt-line=5"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {firmware} lines; DSP reported {firmware-1} lines received",
     false,
     {"--no-reset"},
     true},
    {"WrongCount",
     {"--fault", "wrong-count"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {firmware} lines; DSP reported {firmware+1} lines received",
     false,
     {"--no-reset"},
     true},
    {"FlashFailureLine",
     {"--fault", "flash-fails"},
     "Status: -Verifying Flash ROM...FAILED",
     TStop::CancelOnce,
     3,
     "cancelled",
     "Status: -Verifying Flash ROM...FAILED",
     true},
    {"FlashNeverEnds", {"--fault", "flash-never-ends"}, "Status: -", TStop::CancelOnce, 3, "cancelled", "", true},
    {"EndlessDataInsteadOfAnswer",
     {"--fault", "endless-data"},
     "Resetting DSP linecounter",
     TStop::CancelOnce,
     3,
     "cancelled",
     "Resetting DSP linecounter",
     false,
     {"--no-reset"},
     true},
    {"EndlessDataAfterGreeting",
     {"--fault", "endless-data=greeting"},
     "",
     TStop::None,
     1,
     "line-not-quiet",
     "Timeout while trying to flush incoming data",
     false,
     {"--no-reset"},
     true},
    {"DataDuringTheFlush",
     {"--fault", "flush-data"},
     "",
     TStop::None,
     1,
     "line-not-quiet",
     "Timeout while trying to flush incoming data",
     false,
     {"--no-reset"},
     true},
    {"SilentAfterRestart",
     {"--fault", "silent-after-restart"},
     "",
     TStop::None,
     0,
     "",
     "Nothing heard from the receiver after its restart: it may be silent until asked; check it before leaving the "
     "station",
     true},
    {"HangUpMidUpload", {"--fault", "hang-up=100"}, "", TStop::None, 4, "port-failed", "Uploading firmware...", false},
    // Both actions, and the settings reset alone.
    {"FailedFirmwareSkipsTheReset",
     {"--fault", "wrong-count"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {firmware} lines; DSP reported {firmware+1} lines received",
     false,
     {},
     true},
    {"ResetAfterFirmwareWrongCount",
     {"--fault", "wrong-count=2"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {reset} lines; DSP reported {reset+1} lines received",
     true,
     {}},
    {"ResetAfterFirmwareNeverQuiet",
     {"--fault", "flash-chatter"},
     "",
     TStop::None,
     1,
     "line-not-quiet",
     "Timeout while trying to flush incoming data",
     true,
     {}},
    {"ResetAloneWrongCount",
     {"--fault", "wrong-count"},
     "",
     TStop::None,
     1,
     "count-differs",
     "Mismatch: uploaded {reset} lines; DSP reported {reset+1} lines received",
     false,
     {"--no-firmware"}},
    {"ResetAloneNeverQuiet",
     {"--fault", "flush-data"},
     "",
     TStop::None,
     1,
     "line-not-quiet",
     "Timeout while trying to flush incoming data",
     false,
     {"--no-firmware"},
     true},
};

// Lines beginning with ':' in an image the program carries: the lines the upload counts.
int RecordLines(const char* type) {
    const TResourceBlock image = FindEmbeddedItem(type);
    int lines = 0;
    for (int32_t at = 0; at < image.Size; ++at)
        lines += image.Data[at] == ':' && (at == 0 || image.Data[at - 1] == '\n');
    return lines;
}

// The row's text with the port path and the images' line counts put in.
std::string Expanded(std::string text, const std::string& port) {
    const int firmware = RecordLines(FirmwareImageType);
    const int reset = RecordLines(SettingsResetImageType);
    const std::pair<std::string, std::string> values[] = {
        {"{port}", port},
        {"{running}", "The receiver is running: NMEA sentences at 9600 baud"},
        {"{firmware}", std::to_string(firmware)},
        {"{firmware-1}", std::to_string(firmware - 1)},
        {"{firmware+1}", std::to_string(firmware + 1)},
        {"{reset}", std::to_string(reset)},
        {"{reset+1}", std::to_string(reset + 1)},
    };
    for (const auto& [name, value] : values)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    return text;
}

// The typed reason the run's transcript records with its result; "" when it records none.
std::string RecordedReason(const std::string& transcript) {
    std::ifstream in(transcript);
    const std::string label = " reason  ";
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(label);
        if (at != std::string::npos) return line.substr(at + label.size());
    }
    return "";
}

class FaultMatrix : public ::testing::TestWithParam<TFaultRow> {
protected:
    int Count(const char* event) const {
        int count = 0;
        for (const LoggedEvent& logged : sim.Events()) count += logged.Is(event);
        return count;
    }
    LoggedEvent FirstEvent(const char* name) const {
        for (const LoggedEvent& event : sim.Events())
            if (event.Is(name)) return event;
        return LoggedEvent("{}");
    }
    bool HeardCommand(const std::string& command) const {
        for (const LoggedEvent& event : sim.Events())
            if (event.Is("command") && event.Get("cmd") == command) return true;
        return false;
    }
    // Every opening of the port was followed by its release; the simulator logs it as it notices.
    bool PortReleasedWithin(double seconds) const {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            if (Count("port_open") <= Count("port_closed") + Count("hang_up")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    SimProcess sim;
};

TEST_P(FaultMatrix, OutcomeIsReportedHonestly) {
    const TFaultRow& row = GetParam();
    std::vector<std::string> simArgs = {"--save-image", sim.Path("received.hex"), "--flash-seconds", "0.2"};
    simArgs.insert(simArgs.end(), row.Faults.begin(), row.Faults.end());
    ASSERT_TRUE(sim.Start(simArgs)) << sim.Error();

    const bool firmwareChosen = std::find(row.Actions.begin(), row.Actions.end(), "--no-firmware") == row.Actions.end();
    const bool resetChosen = std::find(row.Actions.begin(), row.Actions.end(), "--no-reset") == row.Actions.end();
    const std::string transcript = sim.Path("session.log");
    std::vector<std::string> cliArgs = {"--port", sim.PortPath(), "--log", transcript};
    cliArgs.insert(cliArgs.end(), row.Actions.begin(), row.Actions.end());
    TCliProcess cli;
    ASSERT_TRUE(cli.Start(cliArgs));
    // A failed run with a settings reset ends at once, not after the receiver's 25-second
    // restart: it is given 15 s from its last line.
    const bool endsPromptly = row.Stop == TStop::None && row.ExitStatus != 0 && resetChosen;
    if (endsPromptly) {
        const std::string last = Expanded(row.LastLogLine, sim.PortPath());
        ASSERT_TRUE(cli.WaitFor([&](const TCliResult& soFar) { return Contains(soFar.Out, last + "\n"); }, 90))
            << "never saw '" << last << "'\n"
            << cli.SoFar().Out << cli.SoFar().Err << sim.EventDump();
    }
    if (row.Stop != TStop::None) {
        ASSERT_TRUE(cli.WaitFor([&](const TCliResult& soFar) { return Contains(soFar.Out, row.StopWhen); }, 60))
            << "never saw '" << row.StopWhen << "'\n"
            << cli.SoFar().Out << cli.SoFar().Err << sim.EventDump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well inside the waiting step
        cli.Signal(SIGINT);
    }
    const TCliResult result = cli.Finish(endsPromptly ? 15 : 90);
    const std::vector<std::string> log = result.OutLines();
    const std::string context = "stdout:\n" + result.Out + "stderr:\n" + result.Err;

    ASSERT_TRUE(result.Exited) << "crashed or hung\n" << context;
    EXPECT_EQ(result.ExitStatus, row.ExitStatus) << context << sim.EventDump();
    // A receiver handed back is listened to after its restart: three lines after the reason.
    const size_t afterReason = row.HandedBack ? 3 : 0;
    if (!row.LastLogLine.empty()) {
        ASSERT_GE(log.size(), afterReason + 1) << context;
        EXPECT_EQ(log[log.size() - 1 - afterReason], Expanded(row.LastLogLine, sim.PortPath())) << context;
    }
    if (row.HandedBack) {
        ASSERT_GE(log.size(), afterReason) << context;
        EXPECT_EQ(log[log.size() - 3], "Restarting the receiver with its present firmware") << context;
        EXPECT_EQ(log[log.size() - 2], "Listening for the receiver after its restart, sending nothing") << context;
        EXPECT_EQ(log.back(), "The receiver is running: NMEA sentences at 9600 baud") << context;
    }
    EXPECT_EQ(HeardCommand("W"), row.ReceiverHearsFlash) << sim.EventDump();
    EXPECT_EQ(RecordedReason(transcript), row.Reason) << context;

    // Success only for an upgrade that happened: every chosen run, the firmware flashed exactly as
    // embedded.
    const bool claimsFlash = Contains(result.Out, "Flash succesful!");
    const bool claimsSuccess = Contains(result.Err, "Success!");
    if (claimsSuccess || result.ExitStatus == 0) {
        EXPECT_TRUE(claimsSuccess && result.ExitStatus == 0) << context;
        EXPECT_EQ(claimsFlash, firmwareChosen) << context;
    }
    if (claimsFlash) {
        EXPECT_GE(Count("flashed"), 1) << sim.EventDump();
        if (resetChosen) {
            // The reset image came after it: the firmware's count tells what the receiver took.
            const LoggedEvent firmwareCount = FirstEvent("count");
            EXPECT_EQ(firmwareCount.Int("records"), RecordLines(FirmwareImageType)) << sim.EventDump();
            EXPECT_EQ(firmwareCount.Int("errors"), 0) << sim.EventDump();
        } else {
            EXPECT_TRUE(claimsSuccess && result.ExitStatus == 0) << context;
            EXPECT_TRUE(ReadFile(sim.Path("received.hex")) == ReadFile(KAVRIN_FIRMWARE_HEX))
                << "the receiver did not get the embedded firmware byte for byte";
        }
    }
    EXPECT_TRUE(PortReleasedWithin(5)) << sim.EventDump();
    // Only a run that did all it was asked restarts the receiver, or one that hands it back.
    EXPECT_EQ(HeardCommand("S"), row.ExitStatus == 0 || row.HandedBack) << sim.EventDump();
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix, ::testing::ValuesIn(Matrix),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
