// Whole upgrades by the command line through a real serial device server: ser2net on the loopback
// address in front of the simulated receiver. Real time. The receiver must get exactly the images,
// the burst must reach it at each rate the server set on its line, and a server that goes away or
// is not there must end the program with a port error.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/driver/DeviceServer.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/FileText.h"

namespace {

using kavrin::sim::test::DeviceServer;
using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::SimProcess;

const std::string RawNotice =
    "Raw TCP connection: baud rates cannot be set; the reset burst goes out at the device server's own rate";

size_t Occurrences(const std::vector<std::string>& lines, const std::string& line) {
    size_t count = 0;
    for (const std::string& each : lines) count += each == line;
    return count;
}

// A port on the loopback address where nothing listens.
uint16_t UnusedPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

class NetworkUpgradeTest : public ::testing::Test {
protected:
    void StartReceiver(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--save-image", sim.Path("img.hex"), "--flash-seconds", "0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }
    void StartServer(DeviceServer::Kind kind = DeviceServer::Kind::ComPortControl, unsigned rate = 9600) {
        ASSERT_TRUE(server.Start(sim.PortPath(), kind, rate)) << server.Error();
    }

    std::vector<LoggedEvent> Events(const char* name) const {
        std::vector<LoggedEvent> found;
        for (const LoggedEvent& event : sim.Events())
            if (event.Is(name)) found.push_back(event);
        return found;
    }

    // The rates at which the first 56 bytes reached the receiver, in order, with their bytes.
    std::vector<std::pair<long long, long long>> BurstRates() const {
        std::vector<std::pair<long long, long long>> rates;
        long long total = 0;
        for (const LoggedEvent& rx : Events("rx")) {
            if (total >= 56) break;
            const long long length = std::min(rx.Int("len"), 56 - total);
            if (rates.empty() || rates.back().first != rx.Int("baud")) rates.emplace_back(rx.Int("baud"), 0);
            rates.back().second += length;
            total += length;
        }
        return rates;
    }

    std::string FirmwareImage = ReadFile(KAVRIN_FIRMWARE_HEX);
    std::string ResetImage = ReadFile(KAVRIN_FRAMRESET_HEX);
    SimProcess sim;
    DeviceServer server;
};

using TRates = std::vector<std::pair<long long, long long>>;

TEST_F(NetworkUpgradeTest, FirmwareThroughTheServerWithTheBurstAtEachRateItSet) {
    StartReceiver();
    StartServer();
    const TCliResult result = RunCli({"--port", server.PortName(), "--no-reset"}, 240);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), FirmwareImage) << "the receiver holds the built-in firmware";
    EXPECT_EQ(Events("flashed").size(), 1u);
    EXPECT_EQ(BurstRates(), (TRates{{4800, 14}, {9600, 14}, {115200, 14}, {400000, 14}})) << sim.EventDump();
    EXPECT_EQ(result.OutLines().front(), "Opening COM-port " + server.PortName());
    EXPECT_TRUE(Contains(result.Out, "Flash succesful!"));
    EXPECT_FALSE(Contains(result.Out, "device server")) << "this server takes and reports every setting";
}

TEST_F(NetworkUpgradeTest, BothActionsThroughTheServer) {
    StartReceiver();
    StartServer();
    const TCliResult result = RunCli({"--port", server.PortName()}, 240);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), ResetImage) << "the last upload is the reset image, unchanged";
    EXPECT_EQ(Events("flashed").size(), 1u);
    EXPECT_EQ(BurstRates(), (TRates{{4800, 14}, {9600, 14}, {115200, 14}, {400000, 14}}));
    EXPECT_TRUE(Contains(result.Err, "Success!\n")) << result.Err;
}

// Plain TCP to a server whose line runs at a fixed 115200, where this receiver listens: every
// step of the burst arrives at that rate, and the user is told once that rates cannot be set.
TEST_F(NetworkUpgradeTest, PlainTcpSendsTheBurstAtTheServersOwnRate) {
    StartReceiver({"--baud", "115200"});
    StartServer(DeviceServer::Kind::RawTcp, 115200);
    std::string image;
    for (const std::string& line : kavrin::sim::test::MakeImageLines(0x80000000u, 240)) image += line + "\r\n";
    const std::string path = sim.Path("small.hex");
    std::ofstream(path, std::ios::binary) << image;

    const TCliResult result =
        RunCli({"--port", server.PortName(), "--no-reset", "--unsigned", "--firmware-file", path}, 120);
    ASSERT_TRUE(result.Exited) << result.Err;
    EXPECT_EQ(result.ExitStatus, 0) << result.Err << result.Out;
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), image);
    EXPECT_EQ(BurstRates(), (TRates{{115200, 56}})) << sim.EventDump();
    const std::vector<std::string> log = result.OutLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], RawNotice);
    EXPECT_EQ(Occurrences(log, RawNotice), 1u);
}

// The server goes away in the middle of the upload: a port error, no success, and the program ends.
TEST_F(NetworkUpgradeTest, AServerThatGoesAwayMidUploadIsAPortError) {
    StartReceiver({"--pace"});
    StartServer();
    TCliProcess cli;
    ASSERT_TRUE(cli.Start({"--port", server.PortName(), "--no-reset"}));
    ASSERT_TRUE(sim.WaitForReceived(60000, 120)) << sim.EventDump();
    server.Kill();
    const TCliResult result = cli.Finish(60);
    ASSERT_TRUE(result.Exited) << "the program ends by itself";
    EXPECT_EQ(result.ExitStatus, 4) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: port " + server.PortName() + " failed while")) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "the device server closed the connection")) << result.Err;
    EXPECT_FALSE(Contains(result.Out, "File uploaded OK"));
    EXPECT_FALSE(Contains(result.Err, "Success!"));
    EXPECT_TRUE(Events("flashed").empty());
}

TEST_F(NetworkUpgradeTest, AHostThatRefusesTheConnectionIsNamedInPlainWords) {
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(UnusedPort());
    const TCliResult result = RunCli({"--port", port}, 30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 4);
    EXPECT_TRUE(Contains(
        result.Err, "kavrin-upgrade-cli: cannot open " + port + ": connection refused: no device server listens there"))
        << result.Err;
    EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"Opening COM-port " + port, "Error opening port " + port}));
}

}  // namespace
