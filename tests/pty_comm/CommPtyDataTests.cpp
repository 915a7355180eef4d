// Bytes cross the line unchanged in both directions, and writes keep the write limit.
#include <thread>

#include "tests/pty_comm/PtyCommFixture.h"

using namespace std::chrono_literals;

namespace {

std::string ByteValues(int first) {
    std::string bytes;
    for (int value = first; value <= 0xFF; ++value) bytes += static_cast<char>(value);
    return bytes;
}

// More than a pseudo-terminal holds while nobody reads the far end.
const std::string& LargeText() {
    static const std::string text(1 << 20, 'A');
    return text;
}

}  // namespace

TEST_F(TPtyCommTest, EveryByteValueCrossesUnchangedBothWaysWithoutEcho) {
    Port.Open();

    const std::string fromFarEnd = ByteValues(0x00);
    Pty.WriteToPort(fromFarEnd);
    std::string received(fromFarEnd.size(), '\0');
    EXPECT_EQ(Port.Read(reinterpret_cast<uint8_t*>(&received[0]), static_cast<uint32_t>(received.size())),
              fromFarEnd.size());
    EXPECT_EQ(received, fromFarEnd);

    const std::string toFarEnd = ByteValues(0x01);  // the port's text ends at the first NUL
    Port.WriteString(toFarEnd.c_str());
    Port.Flush();
    // An echo of what the port received would arrive first and spoil this.
    EXPECT_EQ(Pty.ReadFromPort(toFarEnd.size(), 2s), toFarEnd);
    EXPECT_EQ(Pty.ReadFromPort(1, 50ms), "");
}

TEST_F(TPtyCommTest, AWriteTheLineCannotTakeReturnsAtTheWriteLimit) {
    Port.Open();
    Port.SetTimeouts({0, 0, 0, 0, 200});
    const auto start = TClock::now();
    EXPECT_FALSE(CommErrorFrom([this] { Port.WriteString(LargeText().c_str()); }));
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 200 + LateMarginMs);

    const std::string arrived = Pty.ReadFromPort(LargeText().size(), 200ms);
    EXPECT_GT(arrived.size(), 0u);
    EXPECT_LT(arrived.size(), LargeText().size());
}

TEST_F(TPtyCommTest, AWriteWithoutLimitWaitsUntilEveryByteIsTaken) {
    Port.Open();
    Port.SetTimeouts({0, 0, 0, 0, 0});
    std::string arrived;
    std::thread farEnd([this, &arrived] {
        std::this_thread::sleep_for(100ms);  // the writer meets a full line first
        arrived = Pty.ReadFromPort(LargeText().size(), 10s);
    });
    Port.WriteString(LargeText().c_str());
    farEnd.join();
    EXPECT_EQ(arrived.size(), LargeText().size());
    EXPECT_EQ(arrived, LargeText());
}
