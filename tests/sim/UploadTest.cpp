/*
 * Plays the client's side of a complete firmware upgrade against a running simulator: enter the
 * bootloader, upload, ask for the count, flash, restart, release the port. Each step needs the one
 * before it, so most checks are assertions that end the test. Besides the answers on the line, it
 * compares the two files the simulator saves and, after its exit, the order of events in its log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "ClientPort.h"
#include "Dialogue.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "tests/support/FileText.h"

namespace kavrin::sim::test {
namespace {

// The whole upgrade dialogue, ending with the simulator's exit under --once
// once the port is released.
TEST(Upload, FirmwareDialogueFromResetToRestart) {
    SimProcess sim;
    const std::string imagePath = sim.Path("received.hex");
    const std::string memoryPath = sim.Path("memory.hex");
    ASSERT_TRUE(sim.Start({"--once", "--boot-seconds", "0.05", "--flash-seconds", "0.2", "--save-image", imagePath,
                           "--save-memory", memoryPath}))
        << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    ASSERT_TRUE(EnterBootloader(port, sim)) << sim.EventDump();

    ASSERT_TRUE(port.Write("R\r\n"));
    EXPECT_EQ(port.WaitForLine('+', 3.0), "+OK");

    // Crosses a 64 KiB boundary, so the address records matter too.
    const std::vector<std::string> image = MakeImageLines(0x0800FF00, 40);
    ASSERT_TRUE(SendLines(port, image));
    ASSERT_TRUE(port.Write("C\r\n"));
    EXPECT_EQ(port.WaitForLine('+', 3.0), "+" + std::to_string(image.size()));
    // The upload is saved byte for byte, and already by the time the count is answered, before any
    // flashing.
    EXPECT_EQ(ReadFile(imagePath), JoinCrLf(image));

    const auto writeStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.Write("W\r\n"));
    std::vector<std::string> status;
    while (status.empty() || status.back().find("Verifying Flash ROM...Ok") == std::string::npos) {
        // Each line gets 5 s of its own; a missing one ends the test, so the loop can't run
        // forever.
        auto line = port.WaitForLine('-', 5.0);
        ASSERT_TRUE(line.has_value()) << "status lines so far: " << status.size();
        status.push_back(*line);
    }
    const double flashTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
    EXPECT_EQ(status, (std::vector<std::string>{"-Erasing Flash ROM...Ok", "-Programming Flash ROM...Ok",
                                                "-Verifying Flash ROM...Ok"}));
    // The flash is set to 0.2 s; the lower bound leaves some slack but still catches one that
    // finishes at once.
    EXPECT_GE(flashTime, 0.15);
    // Both sides are decoded first, because the same memory can be split into records in different
    // ways.
    EXPECT_EQ(DecodeIntelHex(ReadFile(memoryPath)), DecodeIntelHex(JoinCrLf(image)));

    ASSERT_TRUE(port.Write("S\r\n"));
    // Under --once the simulator exits after the port is released, so this has to precede
    // WaitExit.
    port.Close();
    int status_code = -1;
    ASSERT_TRUE(sim.WaitExit(5.0, status_code));
    EXPECT_TRUE(WIFEXITED(status_code) && WEXITSTATUS(status_code) == 0);

    const auto events = sim.Events();
    // The size serves as "not found": an index still equal to it fails the ASSERT_LT checks below.
    size_t restart = events.size();
    size_t closed = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].Is("command") && events[i].Get("cmd") == "S") restart = i;
        if (events[i].Is("port_closed")) closed = i;
    }
    ASSERT_LT(restart, events.size());
    ASSERT_LT(closed, events.size());
    EXPECT_GT(closed, restart) << "port release after the restart not seen";
    EXPECT_EQ(events.back().Get("reason"), "once");
    struct stat st {};
    EXPECT_NE(lstat(sim.PortPath().c_str(), &st), 0) << "link left behind";
}

}  // namespace
}  // namespace kavrin::sim::test
