#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ClientPort.h"
#include "Dialogue.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"

namespace kavrin::sim::test {
namespace {

// A behaviour check, not a benchmark: with --pace an upload takes as long as the line needs at
// 115200 (10 bits a byte), not the pty's near-zero. The line time is a floor that no load can
// lower; a busy machine only adds to it, so the late margin is generous and still catches pacing
// at a slower rate (at 9600 the upload below takes some 7 s). The exact ratio to the line rate
// is a figure of bench_upgrade (scripts/bench.sh).
constexpr double EarlyFraction = 0.05;  // clock readings and rounding
constexpr double LateMarginSeconds = 2.5;

TEST(Pacing, UploadTakesTheLineTime) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pace", "--boot-seconds", "0.05"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    ASSERT_TRUE(EnterBootloader(port, sim)) << sim.EventDump();
    ASSERT_TRUE(port.Write("R\r\n"));
    ASSERT_EQ(port.WaitForLine('+', 3.0), "+OK");

    const std::vector<std::string> image = MakeImageLines(0, 150);
    const std::string count = "C\r\n";
    const std::string reply = "+" + std::to_string(image.size()) + "\r\n";
    const size_t lineBytes = JoinCrLf(image).size() + count.size() + reply.size();
    const double expected = static_cast<double>(lineBytes) * 10.0 / 115200.0;

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendLines(port, image));
    ASSERT_TRUE(port.Write(count));
    const auto answer = port.WaitForLine('+', 10.0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(answer, "+" + std::to_string(image.size()));
    EXPECT_GE(elapsed, expected * (1.0 - EarlyFraction));
    EXPECT_LT(elapsed, expected + LateMarginSeconds);
    EXPECT_TRUE(sim.StopCleanly());
}

}  // namespace
}  // namespace kavrin::sim::test
