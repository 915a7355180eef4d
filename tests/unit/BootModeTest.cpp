// Boot-mode entry on the fake device and the virtual clock: the open, the reset burst byte for
// byte and rate for rate, the greeting rules, and the 10-second and 60-second edges.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Comport/PortPath.h"
#include "procedures/BootMode.h"
#include "procedures/LineHeard.h"
#include "procedures/UpgradeSession.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ReceiverLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/VirtualHost.h"

namespace {

const std::string RateSequence = std::string("\r") + "\rRESET\rRESET\r";

class BootModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        view.Port = "ttyS0";
    }
    // Brings the run to polling: port open, burst sent.
    void StartPolling() {
        session.BootState = BootOpenPort;
        BootModeStep(session, view);
        ASSERT_EQ(session.BootState, BootResetBurst);
        BootModeStep(session, view);
        ASSERT_EQ(session.BootState, BootPoll);
        FakeSerial().Writes.clear();
    }
    // The bootloader answers each "?" with this text.
    void AnswerPollsWith(const std::string& text) {
        FakeSerial().OnWrite = [text](const std::string& bytes) {
            if (bytes == "?\r\n") FakeSerial().ArriveNow(text);
        };
    }
    // One poll at the given number of ms after the burst ended (measured when the poll ends).
    int32_t PollDuration() {
        const int32_t before = VirtualHost().Now();
        BootModeStep(session, view);
        return VirtualHost().Now() - before;
    }

    TVirtualHostScope host;
    TRecordingSink sink;
    TRecordingView view;
    TUpgradeSession session;
};

TEST_F(BootModeTest, OpenNamesAndConfiguresThePort) {
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootResetBurst);
    const std::string path = PortPathFor("ttyS0");
    EXPECT_EQ(session.PortPath, path);
    EXPECT_EQ(view.Label1, "Opening port " + path + "...");
    EXPECT_EQ(sink.LogLines, std::vector<std::string>{"Opening COM-port " + path});
    EXPECT_FALSE(view.Memo4 || view.Memo5 || view.Memo6);
    EXPECT_TRUE(session.CommPort.IsOpen());
    EXPECT_EQ(FakeSerial().OpenedPath, path);
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
    EXPECT_EQ(FakeSerial().State.ByteSize, 8);
    EXPECT_EQ(FakeSerial().State.Parity, 0);
    EXPECT_EQ(FakeSerial().State.StopBits, 0);
}

TEST_F(BootModeTest, FailedOpenIsReportedWithThePathAsTyped) {
    view.Port = "ttyS9 ";
    const std::string path = PortPathFor("ttyS9 ");
    FakeSerial().MissingPaths = {path};
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootFailed);
    EXPECT_EQ(view.Label1, "Error opening port " + path);
    const std::vector<std::string> expected = {"Opening COM-port " + path, "Error opening port " + path};
    EXPECT_EQ(sink.LogLines, expected);
    EXPECT_EQ(sink.Status, "Error opening port " + path);
    EXPECT_FALSE(session.CommPort.IsOpen());
    EXPECT_FALSE(view.Memo4 || view.Memo5 || view.Memo6);
}

// What a line through a device server cannot do is told once per connection: at the open, or
// when the burst finds it out; an already open port tells nothing again, a new connection does.
TEST_F(BootModeTest, NoticesOfANetworkLineAreLoggedOncePerConnection) {
    const std::string raw =
        "Raw TCP connection: baud rates cannot be set; the reset burst goes out at the device server's own rate";
    const std::string unconfirmed =
        "The device server does not report its line settings: baud rates are set unconfirmed";
    view.Port = "socket://127.0.0.1:4001";
    FakeSerial().Notices = CommNotice::RawConnection;
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port socket://127.0.0.1:4001", raw}));

    FakeSerial().Notices |= CommNotice::SettingsUnconfirmed;  // found out during the burst
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    EXPECT_EQ(sink.LogLines.back(), unconfirmed);

    sink.LogLines.clear();
    session.BootState = BootOpenPort;  // back from the next page: the port is still open
    BootModeStep(session, view);
    BootModeStep(session, view);
    EXPECT_TRUE(sink.LogLines.empty());

    session.CommPort.Close();
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    BootModeStep(session, view);
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port socket://127.0.0.1:4001", raw, unconfirmed}));
}

TEST_F(BootModeTest, AlreadyOpenPortGoesStraightToTheBurstSilently) {
    StartPolling();
    view.Label1 = "earlier text";
    view.Memo4 = view.Memo5 = view.Memo6 = true;
    session.PowerCycleAdviceShown = 1;
    sink.LogLines.clear();
    FakeSerial().Calls.clear();
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootResetBurst);
    EXPECT_EQ(view.Label1, "earlier text");
    EXPECT_TRUE(sink.LogLines.empty());
    EXPECT_EQ(session.PowerCycleAdviceShown, 0);
    EXPECT_FALSE(view.Memo4 || view.Memo5 || view.Memo6);
    EXPECT_TRUE(FakeSerial().Calls.empty()) << "the open port is not touched";
}

TEST_F(BootModeTest, BurstSendsFourteenBytesAtEachRateInOrder) {
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    const int32_t before = VirtualHost().Now();
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    EXPECT_TRUE(view.Memo4);

    std::vector<std::pair<uint32_t, std::string>> expected;
    for (uint32_t rate : {4800u, 9600u, 115200u, 400000u}) {
        expected.push_back({rate, "\r"});
        expected.push_back({rate, "\rRESET\rRESET\r"});
    }
    std::vector<std::pair<uint32_t, std::string>> written;
    for (const auto& write : FakeSerial().Writes) written.push_back({write.BaudRate, write.Bytes});
    EXPECT_EQ(written, expected);
    EXPECT_EQ(FakeSerial().WrittenBytes().size(), 56u);
    // The pauses: 10 ms after the CR, 25 ms after the flushed reset commands.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(FakeSerial().Writes[2 * i + 1].AtMs - FakeSerial().Writes[2 * i].AtMs, 10);
    }
    EXPECT_EQ(VirtualHost().Now() - before, 4 * 35);
    EXPECT_EQ(std::count(FakeSerial().Calls.begin(), FakeSerial().Calls.end(), "drain"), 4);

    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
    EXPECT_EQ(FakeSerial().Timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutConstant, 50u);
    EXPECT_EQ(session.BootStartTime, VirtualHost().Now());
    EXPECT_TRUE(sink.LogLines.size() == 1) << "the burst logs nothing";
}

TEST_F(BootModeTest, RefusedRateEndsTheBurstSilently) {
    const struct {
        uint32_t refused;
        std::vector<uint32_t> ratesHeard;
    } cases[] = {{400000, {4800, 9600, 115200}}, {4800, {}}, {9600, {4800}}};
    for (const auto& c : cases) {
        SetUp();
        sink.LogLines.clear();
        const uint32_t refused = c.refused;
        FakeSerial().AcceptsSettings = [refused](const DCB& dcb) { return dcb.BaudRate != refused; };
        TUpgradeSession fresh;  // each case opens the port anew
        fresh.BootState = BootOpenPort;
        BootModeStep(fresh, view);
        BootModeStep(fresh, view);
        EXPECT_EQ(fresh.BootState, BootPoll) << c.refused;
        std::string expected;
        for (uint32_t rate : c.ratesHeard) {
            EXPECT_EQ(FakeSerial().WrittenAt(rate), RateSequence) << c.refused << " at " << rate;
            expected += RateSequence;
        }
        EXPECT_EQ(FakeSerial().WrittenBytes(), expected) << c.refused;
        EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
        EXPECT_EQ(sink.LogLines.size(), 1u) << "nothing logged for the refusal";
    }
}

// A driver that keeps another rate than the one asked for (a PC's 16550 at 400000 baud): the port
// refuses the rate as a line setting it cannot run at, and the log says what the burst missed.
TEST_F(BootModeTest, ARateThePortCannotRunAtIsToldInWords) {
#ifdef _WIN32
    FakeSerial().FailureErrno = 87;  // ERROR_INVALID_PARAMETER
#else
    FakeSerial().FailureErrno = EINVAL;
#endif
    FakeSerial().AcceptsSettings = [](const DCB& dcb) { return dcb.BaudRate != 400000; };
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    sink.LogLines.clear();
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    EXPECT_EQ(FakeSerial().WrittenAt(115200), RateSequence);
    ASSERT_EQ(sink.LogLines.size(), 1u);
    EXPECT_NE(sink.LogLines[0].find("The port cannot run at 400000 baud; the reset burst went out at the other rates"),
              std::string::npos)
        << sink.LogLines[0];
}

TEST_F(BootModeTest, FailedWriteEndsTheBurstAndPollingStillStarts) {
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    FakeSerial().FailingOps = {"write"};
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
}

TEST_F(BootModeTest, RefusedWorkingRateAfterTheBurstLeavesTheStepWithAPortError) {
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    FakeSerial().AcceptsSettings = [](const DCB& dcb) { return dcb.BaudRate != 115200; };
    EXPECT_THROW(BootModeStep(session, view), ECommError);
    EXPECT_EQ(session.BootState, BootResetBurst);
}

struct Greeting {
    const char* name;
    std::string line;
    bool accepted;
    std::string logged;
};

class GreetingTest : public BootModeTest, public ::testing::WithParamInterface<Greeting> {};

TEST_P(GreetingTest, OnlyAPlusLineOfMoreThanTenCharactersEstablishesBootMode) {
    const Greeting& greeting = GetParam();
    StartPolling();
    AnswerPollsWith(greeting.line);
    BootModeStep(session, view);
    EXPECT_EQ(FakeSerial().WrittenBytes(), "?\r\n");
    if (greeting.accepted) {
        EXPECT_EQ(session.BootState, BootEstablished);
        EXPECT_EQ(sink.LogLines.back(), "Established communication: " + greeting.logged);
        EXPECT_TRUE(view.Memo4);
        EXPECT_FALSE(view.Memo5);
        EXPECT_TRUE(view.Memo6);
    } else {
        EXPECT_EQ(session.BootState, BootPoll);
        EXPECT_EQ(sink.LogLines.size(), 1u) << "a reply that does not qualify is never reported";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GreetingTest,
    ::testing::Values(Greeting{"ElevenCharacters", "+KAVRINBOOT\r\n", true, "+KAVRINBOOT"},
                      Greeting{"TenCharacters", "+KAVRINBOO\r\n", false, ""},
                      Greeting{"LongLineWithoutPlus", std::string(200, 'K') + "\r\n", false, ""},
                      Greeting{"BlankBeforePlus", " +KAVRIN BOOT 3.1\r\n", false, ""},
                      Greeting{"TrailingControlsCountButAreTrimmed", std::string("+KAVRIN \t\x01\x7f ") + "\r", true,
                               "+KAVRIN \t\x01\x7f"},
                      Greeting{"TrailingBlanksMakeTheLength", "+ABCDEFGH  \r", true, "+ABCDEFGH"},
                      Greeting{"IncompleteLine", "+KAVRIN BOOT 3.1", false, ""},
                      Greeting{"ChatterThenGreeting", "$GPZDA,120000.00,01,01,2026,00,00*4C\r\n+KAVRIN BOOT 3.1\r\n",
                               true, "+KAVRIN BOOT 3.1"},
                      Greeting{"PercentInGreeting", "+BOOT %s %d 100%\r", true, "+BOOT %s %d 100%"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BootModeTest, ReplySplitAcrossTwoPollsIsNotRecognised) {
    StartPolling();
    FakeSerial().OnWrite = [](const std::string&) {};
    FakeSerial().ArriveNow("+KAVRIN");
    FakeSerial().Arrive(VirtualHost().Now() + 70, " BOOT 3.1\r\n");
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    VirtualHost().Advance(20);
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
}

TEST_F(BootModeTest, PollShowsTheSecondsSincePollingBegan) {
    StartPolling();
    VirtualHost().Advance(12345);
    BootModeStep(session, view);
    EXPECT_EQ(sink.Status, "Waiting for '+' (12 seconds)");
}

TEST_F(BootModeTest, AdviceAfterMoreThanTenSecondsOnceAndTimeoutAfterMoreThanSixty) {
    StartPolling();
    const int32_t poll = PollDuration();  // one unanswered poll on the virtual clock
    ASSERT_GT(poll, 50);

    // A poll that ends exactly 10.000 s after the burst: no advice yet; one ending at 10.001 s: advice.
    VirtualHost().SetNow(session.BootStartTime + 10000 - poll);
    BootModeStep(session, view);
    EXPECT_FALSE(view.Memo5);
    EXPECT_EQ(session.PowerCycleAdviceShown, 0);
    VirtualHost().SetNow(session.BootStartTime + 10001 - poll);
    BootModeStep(session, view);
    EXPECT_TRUE(view.Memo5);
    EXPECT_EQ(session.PowerCycleAdviceShown, 1);

    // Shown once per run: hiding it by hand does not bring it back.
    view.Memo5 = false;
    VirtualHost().SetNow(session.BootStartTime + 30000);
    BootModeStep(session, view);
    EXPECT_FALSE(view.Memo5);
    EXPECT_EQ(view.Memo5Shown, 1);

    VirtualHost().SetNow(session.BootStartTime + 60000 - poll);
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootPoll);
    VirtualHost().SetNow(session.BootStartTime + 60001 - poll);
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootFailed);
    EXPECT_EQ(std::count(sink.LogLines.begin(), sink.LogLines.end(),
                         "Timeout while trying to establishing communication to bootloader"),
              1);
    EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to establishing communication to bootloader");
    EXPECT_TRUE(session.CommPort.IsOpen()) << "the port stays open until the wizard closes it";
    EXPECT_TRUE(view.Memo4 && !view.Memo6);
}

TEST_F(BootModeTest, NoAnswerAtAllEndsAfterSixtySecondsOfPolling) {
    StartPolling();
    int polls = 0;
    while (session.BootState == BootPoll && polls < 10000) {
        BootModeStep(session, view);
        VirtualHost().Advance(20);  // the loop's pause
        ++polls;
    }
    EXPECT_EQ(session.BootState, BootFailed);
    EXPECT_GT(SecondsSince(session.BootStartTime), 60.0L);
    EXPECT_LT(SecondsSince(session.BootStartTime), 60.2L);
    EXPECT_EQ(view.Memo5Shown, 1);
    EXPECT_EQ(FakeSerial().WrittenBytes().size(), static_cast<size_t>(polls) * 3);
}

TEST_F(BootModeTest, PollWriteFailureLeavesTheStepWithThePortError) {
    StartPolling();
    FakeSerial().FailingOps = {"write"};
    EXPECT_THROW(BootModeStep(session, view), ECommError);
    EXPECT_EQ(session.BootState, BootPoll);
}

TEST_F(BootModeTest, OtherStatesDoNothing) {
    for (int8_t state : {int8_t{0}, int8_t{4}, int8_t{5}, int8_t{6}, int8_t{-1}}) {
        session.BootState = state;
        BootModeStep(session, view);
        EXPECT_EQ(session.BootState, state);
    }
    EXPECT_TRUE(FakeSerial().Calls.empty());
    EXPECT_TRUE(sink.LogLines.empty());
    EXPECT_EQ(view.Label1, "Label1");
}

// What the line carried during the polls of a run that gave up, recorded for the diagnosis without
// a word more in the log or a byte more on the line.
struct LineDuringPolls {
    const char* name;
    std::function<void(int32_t pollingSince)> arrivals;
    TLineHeardKind kind;
    uint32_t bytes;
    uint32_t lines;
    std::string firstLine;
};

class LineDuringPollsTest : public BootModeTest, public ::testing::WithParamInterface<LineDuringPolls> {};

TEST_P(LineDuringPollsTest, GiveUpKnowsWhatTheLineCarried) {
    const LineDuringPolls& c = GetParam();
    StartPolling();
    c.arrivals(session.BootStartTime);
    int polls = 0;
    while (session.BootState == BootPoll) {
        BootModeStep(session, view);
        VirtualHost().Advance(20);
        ++polls;
    }
    EXPECT_EQ(session.BootState, BootFailed);
    EXPECT_EQ(session.BootLineHeard.Kind, c.kind);
    EXPECT_EQ(session.BootLineHeard.Bytes, c.bytes);
    EXPECT_EQ(session.BootLineHeard.Lines, c.lines);
    EXPECT_EQ(session.BootLineHeard.FirstLine, c.firstLine);
    std::string polled;
    for (int i = 0; i < polls; ++i) polled += "?\r\n";
    EXPECT_EQ(FakeSerial().WrittenBytes(), polled);
    const std::vector<std::string> logged = {"Opening COM-port " + PortPathFor("ttyS0"),
                                             "Timeout while trying to establishing communication to bootloader"};
    EXPECT_EQ(sink.LogLines, logged);
    EXPECT_EQ(session.Tap, nullptr) << "only the polls listen";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineDuringPollsTest,
    ::testing::Values(LineDuringPolls{"Silence", [](int32_t) {}, TLineHeardKind::Nothing, 0, 0, ""},
                      // A receiver talking at another rate: every byte arrives with its top bit set, line ends kept.
                      LineDuringPolls{"NoiseOnceASecond",
                                      [](int32_t since) {
                                          for (int second = 1; second <= 59; ++second)
                                              FakeSerial().Arrive(since + second * 1000,
                                                                  "\xC1\xB2\xA3\xE4\xD5\xC6\r\n");
                                      },
                                      TLineHeardKind::BytesWithoutLines, 59 * 8, 0, ""},
                      LineDuringPolls{"NmeaOnceASecond",
                                      [](int32_t since) {
                                          for (int second = 1; second <= 59; ++second)
                                              FakeSerial().Arrive(since + second * 1000, ZdaLine);
                                      },
                                      TLineHeardKind::OtherLines, 59 * 38, 59, ZdaLine.substr(0, 36)},
                      // Sent during the burst, read by the first poll; split over two polls, still one line.
                      LineDuringPolls{"BurstEchoAndASplitLine",
                                      [](int32_t since) {
                                          FakeSerial().Arrive(since, "RESET\r");
                                          FakeSerial().Arrive(since + 30, "$GPZ");
                                          FakeSerial().Arrive(since + 100, "DA,1\r\n");
                                      },
                                      TLineHeardKind::OtherLines, 16, 2, "RESET"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BootModeTest, GreetingIsRecordedWhenBootModeIsEstablished) {
    StartPolling();
    AnswerPollsWith(ZdaLine + "+KAVRIN BOOT 3.1\r\n");
    BootModeStep(session, view);
    EXPECT_EQ(session.BootState, BootEstablished);
    EXPECT_EQ(session.BootLineHeard.Kind, TLineHeardKind::Greeting);
    EXPECT_EQ(session.BootLineHeard.Lines, 2u);
    EXPECT_EQ(session.BootLineHeard.FirstLine, ZdaLine.substr(0, 36));
}

TEST_F(BootModeTest, ShortGreetingsAreQuotedAsOtherLines) {
    StartPolling();
    AnswerPollsWith("+KAVRIN-B3\r\n");
    while (session.BootState == BootPoll) {
        BootModeStep(session, view);
        VirtualHost().Advance(20);  // the loop's pause; the short answers take no time
    }
    EXPECT_EQ(session.BootLineHeard.Kind, TLineHeardKind::OtherLines);
    EXPECT_EQ(session.BootLineHeard.FirstLine, "+KAVRIN-B3");
    EXPECT_GT(session.BootLineHeard.Lines, 1u) << "every poll brought one";
}

TEST_F(BootModeTest, ANewRunAndAFreshSessionStartFromNothingHeard) {
    StartPolling();
    FakeSerial().ArriveNow(ZdaLine);
    BootModeStep(session, view);
    ASSERT_EQ(session.BootLineHeard.Kind, TLineHeardKind::OtherLines);
    session.BootState = BootOpenPort;
    BootModeStep(session, view);
    EXPECT_EQ(session.BootLineHeard.Kind, TLineHeardKind::Nothing);
    EXPECT_EQ(session.BootLineHeard.Bytes, 0u);
    EXPECT_TRUE(session.BootLineHeard.FirstLine.empty());

    const TUpgradeSession fresh;
    EXPECT_EQ(fresh.BootLineHeard.Kind, TLineHeardKind::Nothing);
    EXPECT_EQ(fresh.BootLineHeard.Bytes, 0u);
}

TEST_F(BootModeTest, OnlyThePollsListenEvenWhenAReadFails) {
    StartPolling();
    FakeSerial().FailingOps = {"read"};
    EXPECT_THROW(BootModeStep(session, view), ECommError);
    EXPECT_EQ(session.Tap, nullptr);

    FakeSerial().FailingOps.clear();
    FakeSerial().ArriveNow(ZdaLine);
    EXPECT_EQ(FlushInput(session, session.CommPort), 0);
    EXPECT_EQ(session.BootLineHeard.Bytes, 0u) << "what the upload's flush drains is not the polls' business";
}

}  // namespace
