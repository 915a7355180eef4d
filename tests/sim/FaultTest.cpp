/*
 * Starts the simulator with one injected fault per test, and checks what the program's end of the
 * line sees. The count and hang-up cases enter the bootloader, send R and wait for its +OK before
 * the image lines and C, and they also look for the fault's event in the log. The greeting case
 * stops at the first answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "ClientPort.h"
#include "Dialogue.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"

namespace kavrin::sim::test {
namespace {

bool Logged(const std::vector<LoggedEvent>& events, const std::string& name) {
    for (const LoggedEvent& event : events) {
        if (event.Is(name)) return true;
    }
    return false;
}

struct CountFault {
    const char* fault;
    int countDelta;        // reported count minus lines sent
    const char* logEvent;  // what the log must show
};

class CountFaultCase : public ::testing::TestWithParam<CountFault> {};

// The reported count is compared with the lines this end wrote: one dropped or corrupted line must
// make it one short, and wrong-count makes it one too many.
TEST_P(CountFaultCase, ReportedCountShowsTheFault) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boot-seconds", "0.05", "--fault", GetParam().fault})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    ASSERT_TRUE(EnterBootloader(port, sim)) << sim.EventDump();
    ASSERT_TRUE(port.Write("R\r\n"));
    ASSERT_EQ(port.WaitForLine('+', 3.0), "+OK");
    const std::vector<std::string> image = MakeImageLines(0x1000, 8);
    ASSERT_TRUE(SendLines(port, image));
    ASSERT_TRUE(port.Write("C\r\n"));
    const long expected = static_cast<long>(image.size()) + GetParam().countDelta;
    EXPECT_EQ(port.WaitForLine('+', 3.0), "+" + std::to_string(expected));
    EXPECT_TRUE(Logged(sim.Events(), GetParam().logEvent));
    EXPECT_TRUE(sim.StopCleanly());
}

INSTANTIATE_TEST_SUITE_P(Faults, CountFaultCase,
                         ::testing::Values(CountFault{"drop-line=3", -1, "record_dropped"},
                                           CountFault{"corrupt-line=3", -1, "record_error"},
                                           CountFault{"wrong-count", +1, "count"}),
                         [](const ::testing::TestParamInfo<CountFault>& param) {
                             std::string name;
                             // GoogleTest wants only letters, digits and underscores in these
                             // names, so drop-line=3 becomes drop_line_3.
                             for (const char* c = param.param.fault; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(Faults, ShortGreetingIsOneCharacterTooShort) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--boot-seconds", "0.05", "--fault", "short-greeting"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    SendResetBursts(port, sim, AllRates);
    const auto greeting = PollGreeting(port, 5.0);
    ASSERT_TRUE(greeting.has_value());
    // The boot entry test expects a greeting of more than 10 characters, so exactly 10 is the
    // longest that is still too short.
    EXPECT_EQ(greeting->size(), 10u);
    EXPECT_EQ((*greeting)[0], '+');
    EXPECT_TRUE(sim.StopCleanly());
}

TEST(Faults, HangUpMakesTheProgramsPortFail) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--once", "--boot-seconds", "0.05", "--fault", "hang-up=2"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    ASSERT_TRUE(EnterBootloader(port, sim)) << sim.EventDump();
    ASSERT_TRUE(port.Write("R\r\n"));
    ASSERT_EQ(port.WaitForLine('+', 3.0), "+OK");
    // The result is not checked, since the hang-up may come while these lines are still being
    // written.
    SendLines(port, MakeImageLines(0, 4));

    EXPECT_TRUE(port.WaitForHangUp(5.0));
    // Cleared so that an old error cannot pass for the one expected from this write. Linux reports
    // EIO for a terminal whose master side is closed.
    errno = 0;
    EXPECT_FALSE(port.Write("C\r\n"));
    EXPECT_EQ(errno, EIO);

    int status = -1;
    ASSERT_TRUE(sim.WaitExit(5.0, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Logged(sim.Events(), "hang_up"));
    // lstat looks at the link itself, so one left pointing at a vanished terminal would still be
    // found.
    struct stat st {};
    EXPECT_NE(lstat(sim.PortPath().c_str(), &st), 0) << "link left behind";
}

}  // namespace
}  // namespace kavrin::sim::test
