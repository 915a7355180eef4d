// Listening to the line without a word: the four rates in order, each for its time, nothing written,
// refused rates reported, and the port released on every way out.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Comport/comm.h"
#include "procedures/BootMode.h"
#include "procedures/LineProbe.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ReceiverLines.h"
#include "tests/support/VirtualHost.h"

namespace {

// Drives ProbeLine against a fake serial port on a virtual clock, checking which rates it asks
// for, what it reports at each and how long it takes. SetUp installs a settings callback that
// records every rate requested and turns down those in refused, so a test fills refused before it
// probes. Input is queued beforehand with its arrival time in milliseconds; the probe then moves
// the clock, and the fake's records are examined once it has returned or thrown.
class LineProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        FakeSerial().AcceptsSettings = [this](const DCB& dcb) {
            ratesAsked.push_back(dcb.BaudRate);
            return refused.count(dcb.BaudRate) == 0;
        };
    }
    // A drain counts as sending too, and Writes is checked as well as the call log, so output
    // noted in either place is caught.
    bool Wrote() const {
        for (const std::string& call : FakeSerial().Calls)
            if (call == "write" || call == "drain") return true;
        return !FakeSerial().Writes.empty();
    }

    TVirtualHostScope host;
    // A refused rate appears here as well, because the callback records before it decides.
    std::vector<uint32_t> ratesAsked;
    std::set<uint32_t> refused;
};

TEST_F(LineProbeTest, ListensAtEachRateInTurnForItsTimeWithoutSending) {
    // Two seconds a rate from the open at 0: 4800 hears nothing, 9600 noise, 115200 a sentence a
    // second, 400000 a greeting.
    FakeSerial().Arrive(2500, "\xC1\xB2\xA3\r\n\xE4");
    // Each rate has a 2000 ms window: the noise at 2500 falls in 2000 to 4000, both sentences in
    // 4000 to 6000, and the greeting at 7000 in 6000 to 8000.
    FakeSerial().Arrive(4100, ZdaLine);
    FakeSerial().Arrive(5100, ZdaLine);
    FakeSerial().Arrive(7000, "+KAVRIN BOOT 3.1\r\n");
    const std::vector<TProbeResult> results = ProbeLine("/dev/ttyUSB0", 2.0);

    // The leading 115200 is the rate the port is opened with; the four listening rates follow it.
    EXPECT_EQ(ratesAsked, (std::vector<uint32_t>{115200, 4800, 9600, 115200, 400000}));
    ASSERT_EQ(results.size(), 4u);
    const TLineHeardKind kinds[] = {TLineHeardKind::Nothing, TLineHeardKind::BytesWithoutLines,
                                    TLineHeardKind::OtherLines, TLineHeardKind::Greeting};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i].Baud, BootBaudRates[i]);
        EXPECT_EQ(results[i].Heard.Kind, kinds[i]) << results[i].Baud;
    }
    // The noise contains a CR LF and still counts as bytes without lines; all six bytes are
    // counted, line end included.
    EXPECT_EQ(results[1].Heard.Bytes, 6u);
    EXPECT_EQ(results[2].Heard.Lines, 2u);
    EXPECT_EQ(results[2].Heard.FirstLine + "\r\n", ZdaLine);
    EXPECT_EQ(VirtualHost().Now(), 8000);

    EXPECT_EQ(FakeSerial().OpenedPath, "/dev/ttyUSB0") << "the path is opened as given";
    EXPECT_EQ(FakeSerial().State.ByteSize, 8);
    EXPECT_EQ(FakeSerial().State.Parity, NOPARITY);
    EXPECT_EQ(FakeSerial().State.StopBits, ONESTOPBIT);
    EXPECT_FALSE(Wrote());
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_GT(VirtualHost().ProcessMessagesCalls, 0) << "the host stays alive while the probe listens";
}

// After listening, one poll at 115200 baud: a receiver waiting in its bootloader answers only that.
TEST_F(LineProbeTest, OnePollAt115200AfterListeningHearsTheBootloader) {
    // Four rates of one second end at 4000 ms, so a greeting at 4050 can only be heard in the
    // poll's own second, 4000 to 5000.
    FakeSerial().Arrive(4050, "+KAVRIN BOOT 3.1\r\n");
    const std::vector<TProbeResult> results = ProbeLine("/dev/ttyUSB0", 1.0, 1.0);

    EXPECT_EQ(ratesAsked, (std::vector<uint32_t>{115200, 4800, 9600, 115200, 400000, 115200}));
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(results[i].AfterPoll);
    EXPECT_TRUE(results[4].AfterPoll);
    EXPECT_EQ(results[4].Baud, 115200);
    EXPECT_EQ(results[4].Heard.Kind, TLineHeardKind::Greeting);
    ASSERT_EQ(FakeSerial().Writes.size(), 1u);
    EXPECT_EQ(FakeSerial().Writes[0].Bytes, "?\r\n");
    EXPECT_EQ(FakeSerial().Writes[0].BaudRate, 115200u);
    EXPECT_EQ(VirtualHost().Now(), 5000);
    EXPECT_FALSE(FakeSerial().Open);
}

TEST_F(LineProbeTest, RefusedRatesAreReportedNegatedAndNotListenedAt) {
    const struct {
        std::set<uint32_t> refused;
        std::vector<int32_t> bauds;
    } cases[] = {{{400000}, {4800, 9600, 115200, -400000}},
                 {{4800, 400000}, {-4800, 9600, 115200, -400000}},
                 {{9600}, {4800, -9600, 115200, 400000}}};
    for (const auto& c : cases) {
        // The fake is set up afresh for each case, but SetUp leaves ratesAsked alone and the host
        // lives on through the loop, hence the clear and the time measured from start.
        SetUp();
        refused = c.refused;
        ratesAsked.clear();
        const int32_t start = VirtualHost().Now();
        const std::vector<TProbeResult> results = ProbeLine("/dev/ttyS0", 1.0);
        std::vector<int32_t> bauds;
        for (const TProbeResult& result : results) bauds.push_back(result.Baud);
        EXPECT_EQ(bauds, c.bauds);
        // A refused rate takes no time: with 4800 and 400000 refused, only two seconds pass.
        EXPECT_EQ(VirtualHost().Now() - start, static_cast<int32_t>(1000 * (4 - c.refused.size())));
        EXPECT_FALSE(FakeSerial().Open);
        EXPECT_FALSE(Wrote());
    }
}

TEST_F(LineProbeTest, APortThatDoesNotOpenThrowsAndStaysClosed) {
    FakeSerial().MissingPaths = {"/dev/ttyUSB7"};
    EXPECT_THROW(ProbeLine("/dev/ttyUSB7", 1.0), ECommError);
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_FALSE(Wrote());
}

TEST_F(LineProbeTest, TheOpeningRateRefusedIsAPortThatCannotBeOpened) {
    // Refusing 115200 at the opening throws, whereas a rate refused later only yields a negated
    // result.
    refused = {115200};
    EXPECT_THROW(ProbeLine("/dev/ttyUSB0", 1.0), ECommError);
    EXPECT_FALSE(FakeSerial().Open);
}

TEST_F(LineProbeTest, AFailingReadOrHostEndsTheProbeWithThePortClosed) {
    // The cable pulled during the third rate.
    VirtualHost().OnProcessMessages = [] {
        // The fault is armed from the host's message callback, so it takes effect only because the
        // probe lets messages run while listening; 2500 ms lies halfway through the third rate's
        // second.
        if (VirtualHost().Now() >= 2500) FakeSerial().FailingOps = {"read"};
    };
    EXPECT_THROW(ProbeLine("/dev/ttyUSB0", 1.0), ECommError);
    EXPECT_FALSE(FakeSerial().Open);
    EXPECT_EQ(FakeSerial().Calls.back(), "close");

    // The host's own way out (the command line's second Ctrl-C, for instance).
    SetUp();
    // This exception does not come from the port, so it shows that the port is closed for foreign
    // errors too, and that they reach the caller.
    VirtualHost().OnProcessMessages = [] { throw std::runtime_error("stop"); };
    EXPECT_THROW(ProbeLine("/dev/ttyUSB0", 1.0), std::runtime_error);
    EXPECT_FALSE(FakeSerial().Open);
}

}  // namespace
