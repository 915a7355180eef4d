// Reads through the Win32 backend keep the port's time-out rules: the total limit of an empty
// read, the interval limit once bytes have come, and bytes already waiting delivered at once.
#include <string>

#include "tests/win32/WineComPortFixture.h"

namespace {

std::string Text(const uint8_t* bytes, uint32_t count) { return std::string(reinterpret_cast<const char*>(bytes), count); }

}  // namespace

TEST_F(TWineComPortTest, AnEmptyOneByteReadEndsAtTheTotalLimitAndLeavesATerminator) {
    struct TCase {
        const char* Name;
        COMMTIMEOUTS Timeouts;
        int64_t LimitMs;
    };
    const TCase cases[] = {
        {"defaults of Open", TCommPort::DefaultTimeouts, 251},
        {"reply wait", {0, 0, 10, 0, 0}, 10},
        {"after the reset burst", {0, 0, 50, 0, 0}, 50},
    };
    Port.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Port.SetTimeouts(c.Timeouts);
        uint8_t buffer[2] = {0x55, 0x66};
        const auto start = TClock::now();
        EXPECT_EQ(Port.Read(buffer, 1), 0u);
        const int64_t elapsed = MillisecondsSince(start);
        // The system timer may round the limit down by a tick of a millisecond or so.
        EXPECT_GE(elapsed, c.LimitMs - 2);
        EXPECT_LT(elapsed, c.LimitMs + LateMarginMs);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], 0x66);
    }
}

TEST_F(TWineComPortTest, BytesAlreadyWaitingAreDeliveredAtOnce) {
    struct TCase {
        const char* Name;
        COMMTIMEOUTS Timeouts;
        uint32_t AskedFor;
    };
    const TCase cases[] = {
        {"all that is asked for is there", {0, 0, 5000, 0, 0}, 3},
        {"only what is there", {MAXDWORD, 0, 0, 0, 0}, 10},
    };
    Port.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Port.SetTimeouts(c.Timeouts);
        Port.WriteString("abc");
        Sleep(EchoWaitMs);
        uint8_t buffer[10] = {};
        const auto start = TClock::now();
        const uint32_t received = Port.Read(buffer, c.AskedFor);
        EXPECT_LT(MillisecondsSince(start), LateMarginMs);
        EXPECT_EQ(Text(buffer, received), "abc");
    }

    // With nothing there, "only what is there" is nothing, at once.
    uint8_t buffer[10] = {0x55};
    const auto start = TClock::now();
    EXPECT_EQ(Port.Read(buffer, 10), 0u);
    EXPECT_LT(MillisecondsSince(start), LateMarginMs);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(TWineComPortTest, TheIntervalLimitEndsAReadOnceBytesHaveCome) {
    Port.Open();
    Port.SetTimeouts({50, 0, 5000, 0, 0});
    Port.WriteString("xyz");
    uint8_t buffer[10] = {};
    const auto start = TClock::now();
    const uint32_t received = Port.Read(buffer, 10);
    const int64_t elapsed = MillisecondsSince(start);

    EXPECT_EQ(Text(buffer, received), "xyz");
    EXPECT_EQ(buffer[received], 0);
    EXPECT_GE(elapsed, 50 - 2);
    EXPECT_LT(elapsed, 5000 - LateMarginMs);  // ended by the interval, long before the total limit
}
