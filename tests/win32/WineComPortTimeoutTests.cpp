// Reads through the Win32 backend keep the port's time-out rules: the total limit of an empty
// read, the interval limit once bytes have come, and bytes already waiting delivered at once.
#include <string>

#include "tests/support/SerialReadContract.h"
#include "tests/win32/WineComPortFixture.h"

namespace {

std::string Text(const uint8_t* bytes, uint32_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

// The system timer may round a limit down by a tick of a millisecond or so.
constexpr TReadMargins Margins = {2, LateMarginMs};

TEST_F(TWineComPortTest, AnEmptyOneByteReadEndsAtTheTotalLimitAndLeavesATerminator) {
    Port.Open();
    ExpectEmptyReadsEndAtTheirLimits(Port,
                                     {{"defaults of Open", TCommPort::DefaultTimeouts, 251},
                                      {"reply wait", {0, 0, 10, 0, 0}, 10},
                                      {"after the reset burst", {0, 0, 50, 0, 0}, 50}},
                                     Margins);
}

TEST_F(TWineComPortTest, BytesAlreadyWaitingAreDeliveredAtOnce) {
    Port.Open();
    ExpectWaitingBytesDeliveredAtOnce(
        Port,
        [this] {
            Port.WriteString("abc");  // the far end sends it back
            ASSERT_TRUE(WaitForInputAtPort(3, EchoLimit));
        },
        Margins);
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
