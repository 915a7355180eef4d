// Listening for the receiver after its restart: the rates in turn for their times, an early end on
// the first line of text or the greeting, the 10-second limit to the millisecond, never a byte sent.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Comport/comm.h"
#include "procedures/AfterRestart.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ReceiverLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/VirtualHost.h"

namespace {

class AfterRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        FakeSerial().AcceptsSettings = [this](const DCB& dcb) {
            if (ratesAsked.empty() || ratesAsked.back() != dcb.BaudRate) ratesAsked.push_back(dcb.BaudRate);
            return refused.count(dcb.BaudRate) == 0;
        };
        port.SetPortName("/dev/ttyUSB0");
        port.SetBaudRate(115200);
        port.Open();
        ratesAsked = {115200};  // the rate the upload left the line at
    }
    // A fresh device and clock for the next case of a table.
    void Again() {
        port.Close();
        VirtualHost().SetNow(0);
        SetUp();
    }
    TAfterRestart Listen(std::function<bool()> stop = {}) {
        TAfterRestart fact;
        ListenAfterRestart(port, fact, stop);
        return fact;
    }

    TVirtualHostScope host;
    TRecordingSink sink;
    TCommPort port;
    std::vector<uint32_t> ratesAsked;
    std::set<uint32_t> refused;
};

TEST_F(AfterRestartTest, ASilentLineIsListenedToAtEachRateForItsTimeAndNothingIsSent) {
    const TAfterRestart fact = Listen();

    EXPECT_EQ(ratesAsked, (std::vector<uint32_t>{115200, 9600, 4800, 115200}));
    EXPECT_TRUE(fact.Listened);
    EXPECT_FALSE(fact.CutShort);
    EXPECT_EQ(fact.Kind, TAfterRestartKind::Nothing);
    EXPECT_EQ(fact.Baud, 0);
    EXPECT_EQ(fact.ListenedMs, 10000);
    EXPECT_EQ(VirtualHost().Now(), 10000);
    EXPECT_TRUE(FakeSerial().Writes.empty());
    EXPECT_GT(VirtualHost().ProcessMessagesCalls, 0) << "the host stays alive while it listens";
    EXPECT_TRUE(FakeSerial().Open) << "the port is the caller's";
    EXPECT_EQ(DescribeAfterRestart(fact),
              "Nothing heard from the receiver after its restart: it may be silent until asked; check it before "
              "leaving the station");
    EXPECT_NE(sink.Log.find(DescribeAfterRestart(fact)), std::string::npos) << "the activity log tells it";
}

// A line of text ends the listening with the read that took it (reads take slices of 50 ms from the
// start); the limit's own millisecond still counts, the next one does not.
TEST_F(AfterRestartTest, TheFirstLineOrGreetingEndsItAndTheLimitIsExact) {
    const struct {
        int32_t At;
        std::string Bytes;
        TAfterRestartKind Kind;
        int32_t Baud;
        bool Nmea;
        int32_t EndsAt;
    } cases[] = {
        {1000, ZdaLine, TAfterRestartKind::Running, 9600, true, 1000},
        {5999, ZdaLine, TAfterRestartKind::Running, 9600, true, 6000},
        {6000, ZdaLine, TAfterRestartKind::Running, 9600, true, 6000},
        {6001, ZdaLine, TAfterRestartKind::Running, 4800, true, 6050},
        {7000, "KAVRIN READY\r\n", TAfterRestartKind::Running, 4800, false, 7000},
        {8500, "+KAVRIN BOOT 3.1\r\n", TAfterRestartKind::Bootloader, 115200, false, 8500},
        {10000, ZdaLine, TAfterRestartKind::Running, 115200, true, 10000},
        {10001, ZdaLine, TAfterRestartKind::Nothing, 0, false, 10000},
        {0, "\n", TAfterRestartKind::Nothing, 0, false, 10000},  // left by the bootloader's last reply
        {2000, "\xC1\xB2\xA3\r\n\xE4", TAfterRestartKind::BytesOnly, 9600, false, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.At);
        Again();
        FakeSerial().Arrive(c.At, c.Bytes);
        const TAfterRestart fact = Listen();
        EXPECT_EQ(fact.Kind, c.Kind);
        EXPECT_EQ(fact.Baud, c.Baud);
        EXPECT_EQ(fact.Nmea, c.Nmea);
        EXPECT_EQ(VirtualHost().Now(), c.EndsAt) << "a read ends with its slice of 50 ms";
        EXPECT_EQ(fact.ListenedMs, VirtualHost().Now());
        EXPECT_FALSE(fact.CutShort);
        EXPECT_TRUE(FakeSerial().Writes.empty());
    }
}

TEST_F(AfterRestartTest, TheWordsSayWhatWasHeardAndAtWhatRate) {
    FakeSerial().Arrive(500, ZdaLine);
    EXPECT_EQ(DescribeAfterRestart(Listen()), "The receiver is running: NMEA sentences at 9600 baud");

    Again();
    FakeSerial().Arrive(500, "KAVRIN READY\r\n");
    EXPECT_EQ(DescribeAfterRestart(Listen()),
              "The receiver is running: lines of text at 9600 baud, the first \"KAVRIN READY\"");

    Again();
    FakeSerial().Arrive(6500, "+KAVRIN BOOT 3.1\r\n");
    EXPECT_EQ(DescribeAfterRestart(Listen()),
              "The receiver came back into its bootloader after its restart (its greeting at 4800 baud): its firmware "
              "may not start; check it before leaving the station");

    Again();
    FakeSerial().Arrive(500, "\xC1\xB2\xA3\r\n\xE4");
    EXPECT_EQ(DescribeAfterRestart(Listen()),
              "The receiver sent bytes that formed no lines after its restart (6 at 9600 baud): another rate or "
              "frame, or noise; check it before leaving the station");

    EXPECT_EQ(DescribeAfterRestart(TAfterRestart()), "The receiver was not listened to after its restart");
}

TEST_F(AfterRestartTest, ARefusedRateIsPassedOver) {
    refused = {4800};
    const TAfterRestart fact = Listen();
    EXPECT_EQ(fact.Kind, TAfterRestartKind::Nothing);
    EXPECT_EQ(VirtualHost().Now(), 8000);
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
}

TEST_F(AfterRestartTest, AStopRequestEndsItAfterTheReadUnderWay) {
    const TAfterRestart fact = Listen([] { return VirtualHost().Now() >= 3000; });
    EXPECT_TRUE(fact.CutShort);
    EXPECT_EQ(fact.Kind, TAfterRestartKind::Nothing);
    EXPECT_EQ(VirtualHost().Now(), 3000);
    EXPECT_EQ(DescribeAfterRestart(fact),
              "Listening after the restart was cut short: check it before leaving the station");
}

TEST_F(AfterRestartTest, AFailingReadPassesOnWithWhatWasHeardKept) {
    FakeSerial().Arrive(500, "\xC1\xB2\xA3\r\n\xE4");
    VirtualHost().OnProcessMessages = [] {
        if (VirtualHost().Now() >= 2000) FakeSerial().FailingOps = {"read"};
    };
    TAfterRestart fact;
    EXPECT_THROW(ListenAfterRestart(port, fact), ECommError);
    EXPECT_TRUE(fact.Listened);
    EXPECT_TRUE(fact.CutShort);
    EXPECT_EQ(fact.Kind, TAfterRestartKind::BytesOnly);
    EXPECT_EQ(fact.Heard.Bytes, 6u);
    EXPECT_TRUE(FakeSerial().Writes.empty());
}

}  // namespace

namespace {

// What waited in the input before the listening began came at the upload's rate or from the
// bootloader before its restart: it is dropped at each change of rate, never taken as heard there.
TEST_F(AfterRestartTest, InputFromBeforeEachChangeOfRateIsNotTakenAsHeardAtTheNewRate) {
    const std::string sentence = "$GPZDA,044204.00,18,12,2026,00,00*6C\r\n";
    FakeSerial().ArriveNow(sentence);  // sent during the final wait, at the upload's 115200
    TAfterRestart fact = Listen();
    EXPECT_EQ(fact.Kind, TAfterRestartKind::Nothing) << DescribeAfterRestart(fact);
    EXPECT_EQ(fact.ListenedMs, 10000);

    Again();
    FakeSerial().ArriveNow(sentence);
    FakeSerial().Arrive(7000, sentence);  // during the 4800 part, after its change of rate
    fact = Listen();
    EXPECT_EQ(fact.Kind, TAfterRestartKind::Running);
    EXPECT_EQ(fact.Baud, 4800);

    // A port that cannot drop its input has failed: the caller hears of it as of any failure.
    Again();
    FakeSerial().FailingOps = {"discard"};
    try {
        ListenAfterRestart(port, fact);
        ADD_FAILURE() << "no failure";
    } catch (const ECommError& error) {
        EXPECT_EQ(error.Code, CommErrorCode::DiscardFailed);
    }
    EXPECT_TRUE(fact.CutShort);
}

}  // namespace
