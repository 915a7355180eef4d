// Reads keep the port's time-out rules over a real terminal: the total limit, the interval limit
// that starts with the first byte, and bytes already waiting.
#include <thread>

#include "tests/pty_comm/PtyCommFixture.h"
#include "tests/support/SerialReadContract.h"

using namespace std::chrono_literals;

namespace {

// Takes the length from Read's result, because a read that fills its request leaves no terminator
// to stop at.
std::string Text(const uint8_t* bytes, uint32_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

TEST_F(TPtyCommTest, AnEmptyReadEndsAtTheTotalLimitAndLeavesATerminator) {
    Port.Open();
    // Each record sets the port's limits and the time in milliseconds the empty read must last. In
    // the last two the first value, the interval, is 0, so the third, the total limit, ends the
    // read alone.
    ExpectEmptyReadsEndAtTheirLimits(Port,
                                     {{"defaults of Open", TCommPort::DefaultTimeouts, 251},
                                      {"reply wait", {0, 0, 10, 0, 0}, 10},
                                      {"after the reset burst", {0, 0, 50, 0, 0}, 50}},
                                     {0, LateMarginMs});
}

TEST_F(TPtyCommTest, APauseLongerThanTheIntervalEndsTheReadWithWhatCame) {
    Port.Open();
    // An interval of 200 ms against a total of 5000 ms: the limits lie so far apart that the
    // elapsed time tells which one ended the read.
    Port.SetTimeouts({200, 0, 5000, 0, 0});
    const auto start = TClock::now();
    std::thread farEnd([this] {
        Pty.WriteToPort("ab");
        std::this_thread::sleep_for(20ms);  // shorter than the interval: the read goes on
        Pty.WriteToPort("cd");
    });
    uint8_t buffer[10] = {};
    const uint32_t received = Port.Read(buffer, 10);
    const int64_t elapsed = MillisecondsSince(start);
    // Joined before the checks, since destroying a thread that is still joinable ends the process.
    farEnd.join();

    EXPECT_EQ(Text(buffer, received), "abcd");
    EXPECT_EQ(buffer[received], 0);
    // The clock started before the thread did, so the 20 ms pause before "cd" and a whole interval
    // after it must both have passed: 220 ms at least.
    EXPECT_GE(elapsed, 20 + 200);
    EXPECT_LT(elapsed, 5000 - LateMarginMs);  // ended by the interval, long before the total limit
}

TEST_F(TPtyCommTest, TheIntervalRunsOnlyOnceTheFirstByteCame) {
    Port.Open();
    Port.SetTimeouts({50, 0, 5000, 0, 0});
    const auto start = TClock::now();
    std::thread farEnd([this] {
        std::this_thread::sleep_for(300ms);  // much longer than the interval
        Pty.WriteToPort("x");
    });
    uint8_t buffer[4] = {};
    const uint32_t received = Port.Read(buffer, 4);
    const int64_t elapsed = MillisecondsSince(start);
    farEnd.join();

    EXPECT_EQ(Text(buffer, received), "x");
    // An interval counted from the call would end the read near 50 ms with nothing received;
    // counted from the first byte it ends no earlier than 350 ms.
    EXPECT_GE(elapsed, 300 + 50);
    EXPECT_LT(elapsed, 5000 - LateMarginMs);
}

TEST_F(TPtyCommTest, AReadThatGetsEveryByteAddsNoTerminator) {
    Port.Open();
    Pty.WriteToPort("hello");
    // The sixth byte lies beyond the five asked for and is not zero, so a terminator written there
    // would show.
    uint8_t buffer[6] = {0, 0, 0, 0, 0, 0x5A};
    EXPECT_EQ(Port.Read(buffer, 5), 5u);
    EXPECT_EQ(Text(buffer, 5), "hello");
    EXPECT_EQ(buffer[5], 0x5A);
}

TEST_F(TPtyCommTest, BytesAlreadyWaitingAreDeliveredAtOnce) {
    Port.Open();
    ExpectWaitingBytesDeliveredAtOnce(Port,
                                      [this] {
                                          Pty.WriteToPort("abc");
                                          // Holds the read back until all three bytes are in the
                                          // terminal's input queue; otherwise it could start
                                          // before they arrive.
                                          ASSERT_TRUE(Pty.WaitForInputAtPort(3, 2s));
                                      },
                                      {0, LateMarginMs});
}
