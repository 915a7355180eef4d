// The port's contract over a real device server: ser2net in front of a line that echoes. The read
// rules are the same checks the pseudo-terminal and Win32 backends pass; every byte value crosses
// both ways; the server's line takes each rate of the burst.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Comport/comm.h"
#include "tests/network/EchoServer.h"
#include "tests/support/CommTestHelpers.h"
#include "tests/support/SerialReadContract.h"

namespace {

// How late a limited operation may end on a busy machine; the system timer may end one a tick early.
constexpr TReadMargins Margins = {2, 500};
// Long enough for bytes sent to come back through the server.
constexpr auto EchoWait = std::chrono::milliseconds(300);

std::string Text(const uint8_t* bytes, uint32_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

class TNetworkLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const std::string name = EchoServerPortName(error);
        ASSERT_FALSE(name.empty()) << error;
        Port.SetPortName(name);
        Port.SetBaudRate(115200);
        Port.Open();
    }

    // Reads what comes back until `count` bytes are there or nothing more comes.
    std::string ReadBack(size_t count) {
        Port.SetTimeouts({0, 0, 2000, 0, 0});
        std::string back;
        uint8_t buffer[512];
        while (back.size() < count) {
            const uint32_t got =
                Port.Read(buffer, static_cast<uint32_t>(std::min<size_t>(sizeof buffer - 1, count - back.size())));
            if (got == 0) break;
            back += Text(buffer, got);
        }
        return back;
    }

    TCommPort Port;
};

TEST_F(TNetworkLineTest, AnEmptyReadEndsAtTheTotalLimitAndLeavesATerminator) {
    ExpectEmptyReadsEndAtTheirLimits(Port,
                                     {{"defaults of Open", TCommPort::DefaultTimeouts, 251},
                                      {"reply wait", {0, 0, 10, 0, 0}, 10},
                                      {"after the reset burst", {0, 0, 50, 0, 0}, 50}},
                                     Margins);
}

TEST_F(TNetworkLineTest, BytesAlreadyWaitingAreDeliveredAtOnce) {
    ExpectWaitingBytesDeliveredAtOnce(
        Port,
        [this] {
            Port.WriteString("abc");  // the far end sends it back
            std::this_thread::sleep_for(EchoWait);
        },
        Margins);
}

TEST_F(TNetworkLineTest, TheIntervalLimitEndsAReadOnceBytesHaveCome) {
    Port.SetTimeouts({50, 0, 5000, 0, 0});
    Port.WriteString("xyz");
    uint8_t buffer[10] = {};
    const auto start = TClock::now();
    const uint32_t received = Port.Read(buffer, 10);
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_EQ(Text(buffer, received), "xyz");
    EXPECT_EQ(buffer[received], 0);
    EXPECT_GE(elapsed, 50 - Margins.EarlyMs);
    EXPECT_LT(elapsed, 5000 - Margins.LateMs);  // ended by the interval, long before the total limit
}

// Every byte value but NUL (the text's end) goes out and comes back unchanged: 255 is Telnet's
// escape, 13 its line end, 240 to 254 its commands.
TEST_F(TNetworkLineTest, EveryByteValueCrossesTheServerBothWays) {
    std::string all;
    for (int round = 0; round < 2; ++round)
        for (int value = 1; value <= 255; ++value) all.push_back(static_cast<char>(value));
    all += "\xFF\xFF\r\r\n\xFF";
    Port.WriteString(all.c_str());
    EXPECT_EQ(ReadBack(all.size()), all);
}

// The server's line takes every rate of the reset burst, and says so: nothing to tell the user.
TEST_F(TNetworkLineTest, TheServersLineTakesEachRateOfTheBurst) {
    EXPECT_EQ(Port.Notices(), 0u);
    for (const uint32_t rate : {4800u, 9600u, 115200u, 400000u, 115200u}) {
        Port.SetBaudRate(rate);
        EXPECT_EQ(Port.LineSettings().BaudRate, rate);
        Port.WriteString("\r");
        Port.Flush();
    }
    EXPECT_EQ(ReadBack(5), "\r\r\r\r\r");
    EXPECT_EQ(Port.Notices(), 0u);
}

}  // namespace
