// A write to a device that takes less than the whole text at once: the window's messages run while
// it waits, and the write limit still ends it where and as the time-out rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Comport/comm.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/VirtualHost.h"

namespace {

constexpr int32_t LongestGapMs = 100;

struct TWaitingWriteCase {
    const char* Name;
    uint32_t Room;        // what the device takes at once
    uint32_t BytesPerMs;  // how fast room comes while the write waits
    uint32_t Multiplier;  // the write limit in force
    uint32_t Constant;
    uint32_t Length;  // of the text written
    uint32_t ExpectSent;
    int32_t ExpectEndMs;  // when WriteString returns, on the virtual clock
};

std::ostream& operator<<(std::ostream& out, const TWaitingWriteCase& c) { return out << c.Name; }

class WaitingWrite : public ::testing::TestWithParam<TWaitingWriteCase> {
protected:
    void SetUp() override {
        ResetFakeSerial();
        port.SetPortName("/dev/ttyTEST");
        port.Open();
        VirtualHost().OnProcessMessages = [this] { messageRuns.push_back(VirtualHost().Now()); };
    }
    // The longest time the window went without its messages running, from start to end.
    int32_t LongestGap(int32_t start, int32_t end) const {
        int32_t longest = 0, last = start;
        for (const int32_t at : messageRuns) longest = std::max(longest, at - std::exchange(last, at));
        return std::max(longest, end - last);
    }
    TVirtualHostScope host;
    TCommPort port;
    std::vector<int32_t> messageRuns;
};

TEST_P(WaitingWrite, LetsMessagesRunAndKeepsTheWriteLimit) {
    const TWaitingWriteCase& c = GetParam();
    port.SetTimeouts(COMMTIMEOUTS{0, 0, 10, c.Multiplier, c.Constant});
    FakeSerial().TransmitRoom = c.Room;
    FakeSerial().TransmitBytesPerMs = c.BytesPerMs;
    std::string text(c.Length, 'x');
    for (uint32_t i = 0; i < c.Length; ++i) text[i] = static_cast<char>('a' + i % 26);
    const int32_t start = VirtualHost().Now();

    EXPECT_NO_THROW(port.WriteString(text.c_str())) << "a write cut short by its limit is no failure";

    const int32_t end = VirtualHost().Now();
    EXPECT_EQ(end - start, c.ExpectEndMs);
    EXPECT_EQ(FakeSerial().WrittenBytes(), text.substr(0, c.ExpectSent)) << "the bytes taken, in order";
    EXPECT_LE(LongestGap(start, end), LongestGapMs);
    if (c.ExpectEndMs == 0) {
        EXPECT_TRUE(messageRuns.empty()) << "a write that never waits runs no messages";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommPort, WaitingWrite,
    ::testing::Values(TWaitingWriteCase{"RoomForAllAtOnce", 2000, 0, 0, 0, 1000, 1000, 0},
                      // 900 bytes at 1 a millisecond after the first 100, in slices of 40 ms.
                      TWaitingWriteCase{"NoLimitWaitsUntilTheDeviceTookAll", 100, 1, 0, 0, 1000, 1000, 920},
                      // 1 x 100 + 250: the device never takes a byte, and the write ends at its limit.
                      TWaitingWriteCase{"NeverTakenEndsAtTheTotalLimit", 0, 0, 1, 250, 100, 0, 350},
                      TWaitingWriteCase{"PartlyTakenEndsAtTheConstantLimit", 10, 1, 0, 100, 1000, 110, 100},
                      TWaitingWriteCase{"MultiplierAloneLimits", 0, 0, 2, 0, 50, 0, 100}),
    [](const auto& param) { return std::string(param.param.Name); });

struct EStopped {};

TEST_F(WaitingWrite, WhatTheMessagesThrowStopsTheWriteAndLeavesThePort) {
    port.SetTimeouts(COMMTIMEOUTS{0, 0, 10, 0, 0});
    FakeSerial().TransmitRoom = 5;
    FakeSerial().TransmitBytesPerMs = 1;
    VirtualHost().OnProcessMessages = [] {
        if (VirtualHost().Now() >= 80) throw EStopped();  // the window was closed meanwhile
    };
    const std::string text(1000, 'y');

    EXPECT_THROW(port.WriteString(text.c_str()), EStopped);

    EXPECT_EQ(VirtualHost().Now(), 80) << "the write stops at the message run that threw";
    EXPECT_EQ(FakeSerial().WrittenBytes(), std::string(45, 'y'));
    EXPECT_TRUE(port.IsOpen());

    // The next write owes nothing to the one that was stopped.
    VirtualHost().OnProcessMessages = nullptr;
    FakeSerial().TransmitRoom = 1000;
    EXPECT_NO_THROW(port.WriteString("C\r\n"));
    EXPECT_EQ(FakeSerial().WrittenBytes(), std::string(45, 'y') + "C\r\n");
}

}  // namespace
