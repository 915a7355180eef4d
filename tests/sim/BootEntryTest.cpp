#include <gtest/gtest.h>

#include <string>

#include "ClientPort.h"
#include "Dialogue.h"
#include "sim/driver/SimProcess.h"

namespace kavrin::sim::test {
namespace {

// `heard` empty: either way.
bool HasRx(const std::vector<LoggedEvent>& events, unsigned baud, const std::string& heard) {
    for (const LoggedEvent& event : events) {
        if (event.Is("rx") && event.Int("baud") == baud && (heard.empty() || event.Get("heard") == heard)) {
            return true;
        }
    }
    return false;
}

const LoggedEvent* FindState(const std::vector<LoggedEvent>& events, const std::string& to) {
    for (const LoggedEvent& event : events) {
        if (event.Is("state") && event.Get("to") == to) return &event;
    }
    return nullptr;
}
// The event found points into the list: a list that is gone at the end of the call has none to give.
const LoggedEvent* FindState(std::vector<LoggedEvent>&& events, const std::string& to) = delete;

long long ReceivedBytes(const SimProcess& sim) {
    long long received = 0;
    for (const LoggedEvent& event : sim.Events())
        if (event.Is("rx")) received += event.Int("len");
    return received;
}

class BootEntryAtRate : public ::testing::TestWithParam<unsigned> {};

TEST_P(BootEntryAtRate, BurstAtEveryRateThenGreetingAt115200) {
    const unsigned rate = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--baud", std::to_string(rate), "--boot-seconds", "0.05"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));

    SendResetBursts(port, sim, AllRates);
    const auto greeting = PollGreeting(port, 5.0);
    ASSERT_TRUE(greeting.has_value()) << sim.EventDump();
    EXPECT_GT(greeting->size(), 10u);

    const auto events = sim.Events();
    for (const unsigned sent : AllRates) {
        EXPECT_TRUE(HasRx(events, sent, "")) << "no bytes logged as received at " << sent;
    }
    EXPECT_TRUE(HasRx(events, rate, "true"));
    const LoggedEvent* reset = FindState(events, "starting");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->Get("cause"), "reset");
    EXPECT_EQ(reset->Int("baud"), rate);
    EXPECT_TRUE(sim.StopCleanly());
}

INSTANTIATE_TEST_SUITE_P(ListeningRates, BootEntryAtRate, ::testing::Values(4800u, 9600u, 115200u, 400000u),
                         [](const ::testing::TestParamInfo<unsigned>& param) {
                             return "Baud" + std::to_string(param.param);
                         });

TEST(BootEntry, ResetAtAnotherRateIsOnlyNoise) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--baud", "9600", "--boot-seconds", "0.05"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));

    SendResetBursts(port, sim, {4800, 115200, 400000});
    EXPECT_FALSE(PollGreeting(port, 0.4).has_value());
    auto events = sim.Events();
    EXPECT_EQ(FindState(events, "starting"), nullptr);
    EXPECT_TRUE(HasRx(events, 115200, "false"));

    // The same burst at its own rate works, so the silence above was the rate.
    SendResetBursts(port, sim, {9600});
    EXPECT_TRUE(PollGreeting(port, 5.0).has_value()) << sim.EventDump();
    EXPECT_TRUE(sim.StopCleanly());
}

// A busy machine may not run the simulator between the burst at the receiver's rate and the
// program's next change of rate, so that the burst is read only when the line is set to 400000.
// It was sent at 115200 all the same, and the receiver takes the reset.
TEST(BootEntry, BurstReadOnlyAfterTheNextRateIsSetIsStillHeard) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--baud", "115200", "--boot-seconds", "0.05"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));
    SendResetBursts(port, sim, {4800, 9600});
    const std::string wake = "\r";
    const std::string burst = "\rRESET\rRESET\r";
    ASSERT_TRUE(port.SetBaud(115200));
    const long long before = ReceivedBytes(sim) + static_cast<long long>(wake.size());
    ASSERT_TRUE(port.Write(wake));
    ASSERT_TRUE(sim.WaitForReceived(before, 5.0));

    sim.Pause();
    ASSERT_TRUE(port.Write(burst));
    ASSERT_TRUE(port.SetBaud(400000));
    ASSERT_TRUE(port.Write(wake + burst));
    sim.Resume();
    ASSERT_TRUE(sim.WaitForReceived(before + static_cast<long long>(2 * burst.size() + 1), 5.0));
    ASSERT_TRUE(port.SetBaud(115200));

    EXPECT_TRUE(PollGreeting(port, 5.0).has_value()) << sim.EventDump();
    const std::vector<LoggedEvent> events = sim.Events();
    const LoggedEvent* reset = FindState(events, "starting");
    ASSERT_NE(reset, nullptr) << sim.EventDump();
    EXPECT_EQ(reset->Int("baud"), 115200);
    EXPECT_TRUE(sim.StopCleanly());
}

}  // namespace
// A receiver whose application takes no reset: the bursts change nothing, and what the program
// hears while it polls is the application's NMEA at its rate.
TEST(BootEntry, IgnoredResetLeavesOnlyTheApplicationTalking) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--baud", "115200", "--nmea", "--ignore-reset", "--boot-seconds", "0.05"})) << sim.Error();
    ClientPort port;
    ASSERT_TRUE(port.Open(sim.PortPath()));

    SendResetBursts(port, sim, AllRates);
    EXPECT_FALSE(PollGreeting(port, 1.5).has_value());
    const auto sentence = port.ReadLine(3.0);
    ASSERT_TRUE(sentence.has_value()) << sim.EventDump();
    EXPECT_EQ(sentence->rfind("$GPZDA,", 0), 0u) << *sentence;

    const auto events = sim.Events();
    EXPECT_EQ(FindState(events, "starting"), nullptr);
    bool ignored = false;
    for (const LoggedEvent& event : events)
        ignored = ignored || (event.Is("command") && event.Get("ignored") == "application");
    EXPECT_TRUE(ignored) << sim.EventDump();
    EXPECT_TRUE(sim.StopCleanly());
}

}  // namespace kavrin::sim::test
