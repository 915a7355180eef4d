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

// A behaviour check, not a benchmark: with --pace an upload takes about as
// long as the line needs at 115200 (10 bits a byte), not the pty's near-zero.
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
    const auto answer = port.WaitForLine('+', 5.0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(answer, "+" + std::to_string(image.size()));
    EXPECT_NEAR(elapsed, expected, 0.15 * expected);
    EXPECT_TRUE(sim.StopCleanly());
}

}  // namespace
}  // namespace kavrin::sim::test
