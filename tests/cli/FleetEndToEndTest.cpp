// Several receivers from one command, end to end: the built program against one simulated
// receiver per port, in real time. Each run must go as a single run goes, whatever the others do.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/fleet/LogName.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "tests/cli/CliProcess.h"

namespace {

using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;
using nlohmann::json;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The summary table's row of a port: the port, blanks, then the outcome.
std::string TableRow(const std::string& err, const std::string& port) {
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(port + " ", 0) == 0) {
            const size_t outcome = line.find_first_not_of(' ', port.size());
            return outcome == std::string::npos ? "" : line.substr(outcome);
        }
    return "";
}

std::vector<json> JsonLines(const TCliResult& result) {
    std::vector<json> objects;
    for (const std::string& line : result.OutLines()) objects.push_back(json::parse(line, nullptr, false));
    return objects;
}

bool HeardCommand(const SimProcess& sim, const std::string& command) {
    for (const LoggedEvent& event : sim.Events())
        if (event.Is("command") && event.Get("cmd") == command) return true;
    return false;
}

bool PortClosedWithin(const SimProcess& sim, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        for (const LoggedEvent& event : sim.Events())
            if (event.Is("port_closed")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class FleetEndToEndTest : public ::testing::Test {
protected:
    // One receiver per entry, each with its own faults.
    void StartReceivers(const std::vector<std::vector<std::string>>& faults) {
        for (const std::vector<std::string>& extra : faults) {
            sims.push_back(std::make_unique<SimProcess>());
            std::vector<std::string> args = {"--save-image", sims.back()->Path("img.hex"), "--flash-seconds", "0.1"};
            args.insert(args.end(), extra.begin(), extra.end());
            ASSERT_TRUE(sims.back()->Start(args)) << sims.back()->Error();
        }
    }
    std::string Port(size_t index) const { return sims[index]->PortPath(); }
    std::vector<std::string> PortArgs() const {
        std::vector<std::string> args;
        for (size_t i = 0; i < sims.size(); ++i) args.insert(args.end(), {"-p", Port(i)});
        return args;
    }

    // A small firmware file, so that a run lasts a second or two.
    std::string WriteImage() const {
        const std::string path = sims.front()->Path("build.hex");
        std::ofstream(path, std::ios::binary) << ImageText();
        return path;
    }
    static std::string ImageText() {
        return kavrin::sim::test::JoinCrLf(kavrin::sim::test::MakeImageLines(0x80000000u, 240));
    }

    std::vector<std::unique_ptr<SimProcess>> sims;
};

// Objects of the runs by port, and the summary.
struct TFleetJson {
    std::map<std::string, std::vector<json>> ByPort;
    json Summary;
    bool EveryObjectHasAPort = true;
};

TFleetJson SplitJson(const TCliResult& result) {
    TFleetJson split;
    for (const json& object : JsonLines(result)) {
        if (object.value("type", "") == "summary") {
            split.Summary = object;
        } else if (object.contains("port")) {
            split.ByPort[object["port"]].push_back(object);
        } else {
            split.EveryObjectHasAPort = false;
        }
    }
    return split;
}

// A healthy receiver, one that hangs up, one that counts the lines wrong: each run ends in its
// own way, the healthy one as a single run would, and the exit status is the port error's.
TEST_F(FleetEndToEndTest, EachRunEndsInItsOwnWay) {
    StartReceivers({{}, {"--fault", "hang-up=60"}, {"--fault", "wrong-count"}});
    const std::string image = WriteImage();
    const std::string logs = sims.front()->Path("logs");
    std::vector<std::string> args = PortArgs();
    args.insert(args.end(), {"--no-reset", "--unsigned", "--firmware-file", image, "--json", "--log", logs});
    const TCliResult result = RunCli(args, 120);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 4) << "a port error outranks a failed upgrade\n" << result.Err;
    // The image file went unsigned to every receiver: the summary says so for each run.
    std::string unverified = "WARNING: unverified runs, image files sent without a signature check (--unsigned):";
    for (size_t i = 0; i < sims.size(); ++i) unverified += " " + Port(i);
    EXPECT_TRUE(Contains(result.Err, unverified + "\n")) << result.Err;

    EXPECT_EQ(ReadFile(sims[0]->Path("img.hex")), ImageText()) << "the healthy receiver got the image unchanged";
    EXPECT_TRUE(HeardCommand(*sims[0], "S")) << "and was restarted";
    EXPECT_FALSE(HeardCommand(*sims[2], "W")) << "no flash after the wrong count";

    TFleetJson split = SplitJson(result);
    EXPECT_TRUE(split.EveryObjectHasAPort);
    const int lines = 242;  // the address record, 240 data records, the end record
    const struct {
        const char* Outcome;
        int ExitStatus;
        std::string Text;
    } expected[] = {
        {"success", 0, "Upgrade complete: firmware flashed, receiver restarted"},
        {"port-error", 4, "the line hung up (input/output error)"},
        {"failed", 1,
         "FAILED: Mismatch: uploaded " + std::to_string(lines) + " lines; DSP reported " + std::to_string(lines + 1) +
             " lines received."},
    };
    ASSERT_TRUE(split.Summary.is_object()) << result.Out;
    EXPECT_EQ(split.Summary["exit_status"], 4);
    EXPECT_EQ(split.Summary["outcome"], "port-error");
    ASSERT_EQ(split.Summary["ports"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<json>& objects = split.ByPort[Port(i)];
        ASSERT_GE(objects.size(), 2u) << Port(i);
        EXPECT_EQ(objects.front()["type"], "start");
        const json& last = objects.back();
        EXPECT_EQ(last["type"], "result");
        EXPECT_EQ(last["outcome"], expected[i].Outcome) << Port(i) << "\n" << sims[i]->EventDump();
        EXPECT_EQ(last["exit_status"], expected[i].ExitStatus);
        EXPECT_TRUE(Contains(last["text"], expected[i].Text)) << last["text"];

        const json& row = split.Summary["ports"][i];
        EXPECT_EQ(row["port"], Port(i));
        EXPECT_EQ(row["outcome"], last["outcome"]);
        EXPECT_EQ(row["exit_status"], last["exit_status"]);
        EXPECT_EQ(row["text"], last["text"]);
        EXPECT_GT(row["seconds"].get<double>(), 0);

        // The summary table on stderr, and a transcript named after the port in the single-run form.
        EXPECT_EQ(TableRow(result.Err, Port(i)).rfind(expected[i].Outcome, 0), 0u) << result.Err;
        const std::string transcript = ReadFile(logs + "/" + LogFileName(Port(i)));
        EXPECT_TRUE(Contains(transcript, " port    " + Port(i) + " (")) << transcript;
        EXPECT_TRUE(Contains(transcript, " result  " + last["text"].get<std::string>() + "\n")) << transcript;
        EXPECT_TRUE(Contains(transcript, " exit    " + std::to_string(expected[i].ExitStatus) + "\n"));
        // The line that hung up is offered anew rather than closed.
        if (i != 1) {
            EXPECT_TRUE(PortClosedWithin(*sims[i], 5)) << Port(i);
        }
    }
}

// The first Ctrl-C cancels every run after its current step, as in a single run: each upload
// stops, no receiver is asked for its count, every run writes its result.
// Ctrl-C, and a hang-up of the terminal alike.
class FleetInterruptTest : public FleetEndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(FleetInterruptTest, CancelsEveryRunAfterItsStep) {
    StartReceivers({{"--pace"}, {"--pace"}, {"--pace"}});
    TCliProcess cli;
    std::vector<std::string> args = PortArgs();
    args.push_back("--json");
    ASSERT_TRUE(cli.Start(args));
    ASSERT_TRUE(
        cli.WaitFor([](const TCliResult& r) { return Occurrences(r.Out, "\"Uploading firmware...\"") == 3; }, 60))
        << cli.SoFar().Out << cli.SoFar().Err;
    cli.Signal(GetParam());
    const TCliResult result = cli.Finish(60);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 3) << result.Err;
    TFleetJson split = SplitJson(result);
    ASSERT_EQ(split.Summary["ports"].size(), 3u) << result.Out;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(split.ByPort[Port(i)].empty()) << Port(i);
        EXPECT_EQ(split.ByPort[Port(i)].back()["type"], "result");
        EXPECT_EQ(split.ByPort[Port(i)].back()["outcome"], "cancelled") << Port(i);
        EXPECT_EQ(split.Summary["ports"][i]["outcome"], "cancelled");
        EXPECT_TRUE(PortClosedWithin(*sims[i], 5)) << Port(i);
        EXPECT_FALSE(HeardCommand(*sims[i], "C")) << Port(i);
        EXPECT_TRUE(HeardCommand(*sims[i], "S")) << Port(i) << ": handed back, nothing was written to its flash";
        EXPECT_EQ(split.ByPort[Port(i)].back()["restarted_because"], "cancelled") << Port(i);
    }
    EXPECT_TRUE(Contains(result.Err, "Cancelling every run after its current step")) << result.Err;
}

INSTANTIATE_TEST_SUITE_P(Signals, FleetInterruptTest, ::testing::Values(SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return std::string(tested.param == SIGHUP ? "HangUp" : "Interrupt");
                         });

// A second Ctrl-C ends every run at once, each in its input flush (which a first one waits for,
// up to 5 s, since the receivers never fall quiet); each run still writes its own result, and the
// summary follows.
TEST_F(FleetEndToEndTest, SecondInterruptEndsEveryRunAtOnce) {
    StartReceivers({{"--fault", "flush-data"}, {"--fault", "flush-data"}, {"--fault", "flush-data"}});
    TCliProcess cli;
    std::vector<std::string> args = PortArgs();
    args.push_back("--json");
    ASSERT_TRUE(cli.Start(args));
    ASSERT_TRUE(
        cli.WaitFor([](const TCliResult& r) { return Occurrences(r.Out, "\"Flushing serial port\"") == 3; }, 60))
        << cli.SoFar().Out << cli.SoFar().Err;
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.WaitFor([](const TCliResult& r) { return Occurrences(r.Err, "Cancelling every run") == 1; }, 10));
    const auto second = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish(30);
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(2)) << "the flushes were cut short";
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 3) << result.Err;
    TFleetJson split = SplitJson(result);
    ASSERT_EQ(split.Summary["ports"].size(), 3u) << result.Out;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(split.ByPort[Port(i)].empty()) << Port(i);
        const json& last = split.ByPort[Port(i)].back();
        EXPECT_EQ(last["type"], "result");
        EXPECT_EQ(last["outcome"], "cancelled");
        EXPECT_EQ(last["text"],
                  "CANCELLED. Nothing was written to its flash: the receiver was restarted with its present firmware.")
            << "the run's own words";
        EXPECT_TRUE(PortClosedWithin(*sims[i], 5)) << Port(i);
    }
}

// --restart on three receivers at once: each enters boot mode and is sent "S", and the summary
// says so for each.
TEST_F(FleetEndToEndTest, RestartWorksOnManyPorts) {
    StartReceivers({{}, {}, {}});
    std::vector<std::string> args = PortArgs();
    args.insert(args.end(), {"--restart", "--json"});
    const TCliResult result = RunCli(args, 120);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    TFleetJson split = SplitJson(result);
    ASSERT_EQ(split.Summary["ports"].size(), 3u) << result.Out;
    for (size_t i = 0; i < 3; ++i) {
        // The receiver logs the program's last write and the port's closing as it comes to them.
        EXPECT_TRUE(PortClosedWithin(*sims[i], 5)) << Port(i);
        EXPECT_TRUE(HeardCommand(*sims[i], "S")) << Port(i);
        EXPECT_FALSE(HeardCommand(*sims[i], "R")) << Port(i);
        const json& last = split.ByPort[Port(i)].back();
        EXPECT_EQ(last["restarted_because"], "restart-command") << Port(i);
        EXPECT_EQ(last["after_restart"]["heard"], "running") << Port(i);
        EXPECT_EQ(split.Summary["ports"][i]["text"], "Restart complete: the receiver runs its present firmware");
    }
}

// --retries goes to every run; the summary tells how many attempts each port needed.
TEST_F(FleetEndToEndTest, TheSummaryShowsTheAttemptsEachPortNeeded) {
    StartReceivers({{}, {"--fault", "wrong-count=1"}});
    const std::string image = WriteImage();
    std::vector<std::string> args = PortArgs();
    args.insert(args.end(), {"--no-reset", "--unsigned", "--firmware-file", image, "--retries", "1", "--json"});
    const TCliResult result = RunCli(args, 120);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    TFleetJson split = SplitJson(result);
    ASSERT_EQ(split.Summary["ports"].size(), 2u) << result.Out;
    EXPECT_EQ(split.Summary["ports"][0]["attempts"], 1);
    EXPECT_EQ(split.Summary["ports"][1]["attempts"], 2);
    EXPECT_EQ(Occurrences(result.Err, "(2 attempts)"), 1u) << "in the summary table\n" << result.Err;
}

// A file of ports, with comments, naming one that does not exist: that run fails on its own,
// the others succeed; every line of the activity logs is prefixed with its port.
TEST_F(FleetEndToEndTest, PortsFromAFileWithCommentsAndAnUnknownPort) {
    StartReceivers({{}, {}});
    const std::string image = WriteImage();
    const std::string missing = sims.front()->Path("no-such-port");
    const std::string file = sims.front()->Path("rack.txt");
    std::ofstream(file) << "# bench A\n"
                        << Port(0) << "\n\n  # out for repair: /dev/ttyUSB9\n"
                        << missing << "   # the new adapter\n"
                        << Port(1) << "\n";
    const TCliResult result = RunCli({"--ports-from", file, "--no-reset", "--unsigned", "--firmware-file", image}, 120);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4) << result.Err;
    EXPECT_TRUE(Contains(result.Err, missing + ": kavrin-upgrade-cli: cannot open " + missing + ": no such device"))
        << result.Err;
    for (const std::string& port : {Port(0), missing, Port(1)})
        EXPECT_TRUE(Contains(result.Out, port + ": Opening COM-port " + port + "\n")) << result.Out;
    for (const std::string& line : result.OutLines())
        EXPECT_TRUE(line.rfind(Port(0) + ": ", 0) == 0 || line.rfind(Port(1) + ": ", 0) == 0 ||
                    line.rfind(missing + ": ", 0) == 0)
            << line;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadFile(sims[i]->Path("img.hex")), ImageText()) << Port(i) << "\n" << sims[i]->EventDump();
        EXPECT_EQ(TableRow(result.Err, Port(i)).rfind("success  ", 0), 0u) << result.Err;
    }
    EXPECT_EQ(TableRow(result.Err, missing).rfind("port-error  ", 0), 0u) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "3 receivers: 2 success, 1 port-error\n")) << result.Err;
}

// NAME=PORT names a receiver: the name stands for the port in the table, the summary, the
// transcript's file name and every JSON object ("station", beside "port").
TEST_F(FleetEndToEndTest, NamedPortsShowTheirStation) {
    StartReceivers({{}, {}});
    const std::string image = WriteImage();
    const std::string file = sims.front()->Path("rack.txt");
    const std::string logs = sims.front()->Path("logs");
    std::ofstream(file) << "station-west = " << Port(0) << "   # the long cable\n" << Port(1) << "\n";
    const TCliResult result = RunCli(
        {"--ports-from", file, "--no-reset", "--unsigned", "--firmware-file", image, "--json", "--log", logs}, 120);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "\nSTATION ")) << result.Err;
    EXPECT_EQ(TableRow(result.Err, "station-west").rfind("success  ", 0), 0u) << result.Err;
    EXPECT_EQ(TableRow(result.Err, Port(1)).rfind("success  ", 0), 0u) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "station-west: ")) << result.Err;
    EXPECT_FALSE(Contains(result.Err, Port(0))) << result.Err;

    const TFleetJson split = SplitJson(result);
    ASSERT_EQ(split.ByPort.count(Port(0)), 1u);
    for (const json& object : split.ByPort.at(Port(0)))
        EXPECT_EQ(object.value("station", ""), "station-west") << object;
    for (const json& object : split.ByPort.at(Port(1))) EXPECT_FALSE(object.contains("station")) << object;
    EXPECT_EQ(split.Summary["ports"][0]["station"], "station-west");
    EXPECT_FALSE(split.Summary["ports"][1].contains("station"));

    EXPECT_TRUE(Contains(ReadFile(logs + "/station-west.log"), "Opening COM-port " + Port(0)));
    EXPECT_TRUE(Contains(ReadFile(logs + "/" + LogFileName(Port(1))), "Opening COM-port " + Port(1)));
}

// A run is provably under way while its receiver holds back the answer to "R": the program
// waits for that answer. Two receivers seen both waiting, one of them seen before and after the
// other, means two runs at once.
bool WaitingForR(const SimProcess& sim) {
    bool waiting = false;
    for (const LoggedEvent& event : sim.Events()) {
        if (event.Is("fault") && event.Get("name") == "r-silent") waiting = true;
        if (event.Is("reply") && event.Get("text") == "+OK") waiting = false;
    }
    return waiting;
}

bool RunsSeenTogether(const std::vector<std::unique_ptr<SimProcess>>& sims) {
    std::vector<bool> first, second;
    for (const auto& sim : sims) first.push_back(WaitingForR(*sim));
    for (const auto& sim : sims) second.push_back(WaitingForR(*sim));
    for (size_t i = 0; i < sims.size(); ++i)
        for (size_t j = 0; j < sims.size(); ++j)
            if (first[i] && second[i] && ((j > i && first[j]) || (j < i && second[j]))) return true;
    return false;
}

// --max-parallel 1 upgrades one receiver after another, in the order given; without it they run
// together (which shows that the check can see it).
TEST_F(FleetEndToEndTest, MaxParallelOneRunsThemOneAfterAnother) {
    for (const bool oneAtATime : {true, false}) {
        SCOPED_TRACE(oneAtATime ? "--max-parallel 1" : "all at once");
        sims.clear();
        StartReceivers({{"--fault", "r-silent=3"}, {"--fault", "r-silent=3"}, {"--fault", "r-silent=3"}});
        std::vector<std::string> args = PortArgs();
        args.insert(args.end(), {"--no-reset", "--unsigned", "--firmware-file", WriteImage(), "--json"});
        if (oneAtATime) args.insert(args.end(), {"--max-parallel", "1"});
        TCliProcess cli;
        ASSERT_TRUE(cli.Start(args));
        bool together = false;
        while (!cli.WaitFor([](const TCliResult& r) { return Contains(r.Out, "\"summary\""); }, 0.05))
            together = together || RunsSeenTogether(sims);
        const TCliResult result = cli.Finish(60);
        ASSERT_TRUE(result.Exited);
        EXPECT_EQ(result.ExitStatus, 0) << result.Err;
        EXPECT_EQ(together, !oneAtATime);
        if (!oneAtATime) continue;
        // One after another in the order given: each run's result before the next one's start.
        std::vector<std::string> order;
        for (const json& object : JsonLines(result))
            if (object.value("type", "") == "start" || object.value("type", "") == "result")
                order.push_back(object["type"].get<std::string>() + " " + object["port"].get<std::string>());
        EXPECT_EQ(order, (std::vector<std::string>{"start " + Port(0), "result " + Port(0), "start " + Port(1),
                                                   "result " + Port(1), "start " + Port(2), "result " + Port(2)}));
    }
}

}  // namespace
