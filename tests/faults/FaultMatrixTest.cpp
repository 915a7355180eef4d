// The fault matrix: the command line against the simulated receiver with every fault it offers,
// each row stating the expected outcome. Across the whole matrix: no run reports success unless
// the receiver flashed exactly the embedded firmware, nothing crashes, and the port is released at
// the end of every run. The long limits (60 s, 1000 s, 3000 s) are covered on the virtual clock in
// the unit tests; here a run that would wait them out is cancelled instead (Ctrl-C, or twice when
// the current step itself waits), and must then report no success either.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/driver/SimProcess.h"
#include "tests/cli/CliProcess.h"

namespace {

using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;

enum class TStop {
    None,        // the run ends by itself
    CancelOnce,  // one SIGINT: a confirmed cancel after the current step
    CancelTwice  // two SIGINTs: the current step waits long, the second ends the program at once
};

struct TFaultRow {
    const char* Name;
    std::vector<std::string> Faults;  // simulator options
    std::string StopWhen;             // stdout text after which the stop is sent ("" = at once)
    TStop Stop;
    int ExitStatus;
    std::string LastLogLine;  // the activity log's last line ("" = no expectation)
    bool ReceiverHearsFlash;  // whether "W" reached the receiver
};

// {port} in LastLogLine stands for the port path.
const TFaultRow Matrix[] = {
    {"NoFault", {}, "", TStop::None, 0, "Flash succesful!", true},
    {"SilentReceiver",
     {"--fault", "silent"},
     "Opening COM-port",
     TStop::CancelOnce,
     3,
     "Opening COM-port {port}",
     false},
    {"PowerCycleNeeded", {"--fault", "power-cycle=11"}, "", TStop::None, 0, "Flash succesful!", true},
    {"ShortGreeting",
     {"--fault", "short-greeting"},
     "Opening COM-port",
     TStop::CancelOnce,
     3,
     "Opening COM-port {port}",
     false},
    {"ChatterBeforeGreeting", {"--fault", "chatter"}, "", TStop::None, 0, "Flash succesful!", true},
    {"ResetUnansweredForAWhile", {"--fault", "r-silent=3"}, "", TStop::None, 0, "Flash succesful!", true},
    {"DroppedLine",
     {"--fault", "drop-line=5"},
     "",
     TStop::None,
     1,
     "Mismatch: uploaded 21173 lines; DSP reported 21172 lines received",
     false},
    {"CorruptedLine",
     {"--fault", "corrupt-line=5"},
     "",
     TStop::None,
     1,
     "Mismatch: uploaded 21173 lines; DSP reported 21172 lines received",
     false},
    {"WrongCount",
     {"--fault", "wrong-count"},
     "",
     TStop::None,
     1,
     "Mismatch: uploaded 21173 lines; DSP reported 21174 lines received",
     false},
    {"FlashFailureLine",
     {"--fault", "flash-fails"},
     "Status: -Verifying Flash ROM...FAILED",
     TStop::CancelTwice,
     3,
     "Status: -Verifying Flash ROM...FAILED",
     true},
    {"FlashNeverEnds", {"--fault", "flash-never-ends"}, "Status: -", TStop::CancelOnce, 3, "", true},
    {"EndlessDataInsteadOfAnswer",
     {"--fault", "endless-data"},
     "Resetting DSP linecounter",
     TStop::CancelTwice,
     3,
     "Resetting DSP linecounter",
     false},
    {"EndlessDataAfterGreeting",
     {"--fault", "endless-data=greeting"},
     "",
     TStop::None,
     1,
     "Timeout while trying to flush incoming data",
     false},
    {"DataDuringTheFlush",
     {"--fault", "flush-data"},
     "",
     TStop::None,
     1,
     "Timeout while trying to flush incoming data",
     false},
    {"HangUpMidUpload", {"--fault", "hang-up=100"}, "", TStop::None, 4, "Uploading firmware...", false},
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FaultMatrix : public ::testing::TestWithParam<TFaultRow> {
protected:
    int Count(const char* event) const {
        int count = 0;
        for (const LoggedEvent& logged : sim.Events()) count += logged.Is(event);
        return count;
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

    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"--port", sim.PortPath(), "--no-reset"}));
    if (row.Stop != TStop::None) {
        ASSERT_TRUE(cli.WaitFor([&](const TCliResult& soFar) { return Contains(soFar.Out, row.StopWhen); }, 60))
            << "never saw '" << row.StopWhen << "'\n"
            << cli.SoFar().Out << cli.SoFar().Err;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well inside the waiting step
        cli.Signal(SIGINT);
        if (row.Stop == TStop::CancelTwice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cli.Signal(SIGINT);
        }
    }
    const TCliResult result = cli.Finish(row.Stop == TStop::CancelTwice ? 10 : 90);
    const std::vector<std::string> log = result.OutLines();
    const std::string context = "stdout:\n" + result.Out + "stderr:\n" + result.Err;

    ASSERT_TRUE(result.Exited) << "crashed or hung\n" << context;
    EXPECT_EQ(result.ExitStatus, row.ExitStatus) << context;
    if (!row.LastLogLine.empty()) {
        std::string expected = row.LastLogLine;
        const size_t at = expected.find("{port}");
        if (at != std::string::npos) expected.replace(at, 6, sim.PortPath());
        ASSERT_FALSE(log.empty()) << context;
        EXPECT_EQ(log.back(), expected) << context;
    }
    EXPECT_EQ(HeardCommand("W"), row.ReceiverHearsFlash) << sim.EventDump();

    // Success only for an upgrade that happened: the receiver flashed exactly the embedded image.
    const bool claimsFlash = Contains(result.Out, "Flash succesful!");
    const bool claimsSuccess = Contains(result.Err, "Success!");
    if (claimsFlash || claimsSuccess || result.ExitStatus == 0) {
        EXPECT_TRUE(claimsFlash && claimsSuccess && result.ExitStatus == 0) << context;
        EXPECT_GE(Count("flashed"), 1) << sim.EventDump();
        EXPECT_TRUE(ReadFile(sim.Path("received.hex")) == ReadFile(KAVRIN_FIRMWARE_HEX))
            << "the receiver did not get the embedded firmware byte for byte";
    }
    EXPECT_TRUE(PortReleasedWithin(5)) << sim.EventDump();
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix, ::testing::ValuesIn(Matrix),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
