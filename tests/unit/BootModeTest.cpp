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
#include "procedures/ReceiverLine.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/ReceiverLines.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RecordingView.h"
#include "tests/support/VirtualHost.h"

namespace {

// What one rate of the burst carries: a lone CR, then 13 bytes in a second write, 14 bytes
// together. The literal is split where the writes are.
const std::string RateSequence = std::string("\r") + "\rRESET\rRESET\r";

// Drives boot-mode entry one step at a time. What lasts between steps lives in boot and line, and
// a test picks the next step by setting boot.State. The view and the sink show what the user would
// see, the fake device what went over the line.
class BootModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        view.Port = "ttyS0";
    }
    // Brings the run to polling: port open, burst sent.
    void StartPolling() {
        boot.State = BootState::OpenPort;
        Step();
        // A failed ASSERT in this helper returns from the helper alone; the calling test carries
        // on.
        ASSERT_EQ(boot.State, BootState::ResetBurst);
        Step();
        ASSERT_EQ(boot.State, BootState::Poll);
        // Forgets the burst, so that what a test finds written afterwards comes from the polls.
        FakeSerial().Writes.clear();
    }
    // The bootloader answers each "?" with this text.
    void AnswerPollsWith(const std::string& text) {
        // The text is captured by copy because the hook outlives the argument. The answer is due
        // at the moment of the write, so the poll that asked can read it.
        FakeSerial().OnWrite = [text](const std::string& bytes) {
            if (bytes == "?\r\n") FakeSerial().ArriveNow(text);
        };
    }
    // One poll at the given number of ms after the burst ended (measured when the poll ends).
    int32_t PollDuration() {
        const int32_t before = VirtualHost().Now();
        Step();
        return VirtualHost().Now() - before;
    }

    // Members are destroyed in reverse order: line goes first, while the virtual host and the sink
    // it may still use are installed. Keep the host declared before everything that depends on the
    // clock.
    TVirtualHostScope host;
    TRecordingSink sink;
    TRecordingView view;
    // Does one step of boot-mode entry on the port the view names.
    void Step() {
        // Taken from the view anew at each step, so a test changes the port by setting view.Port.
        boot.PortText = view.Port;
        BootModeStep(boot, line, view);
    }

    TBootModeEntry boot;
    TReceiverLine line;
};

TEST_F(BootModeTest, OpenNamesAndConfiguresThePort) {
    boot.State = BootState::OpenPort;
    Step();
    EXPECT_EQ(boot.State, BootState::ResetBurst);
    // The expected path comes from the same function on every platform, so the test does not fix
    // one platform's form of it.
    const std::string path = PortPathFor("ttyS0");
    EXPECT_EQ(line.PortPath, path);
    EXPECT_EQ(view.Label1, "Opening port " + path + "...");
    EXPECT_EQ(sink.LogLines, std::vector<std::string>{"Opening COM-port " + path});
    EXPECT_FALSE(view.Memo4 || view.Memo5 || view.Memo6);
    EXPECT_TRUE(line.CommPort.IsOpen());
    EXPECT_EQ(FakeSerial().OpenedPath, path);
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
    EXPECT_EQ(FakeSerial().State.ByteSize, 8);
    EXPECT_EQ(FakeSerial().State.Parity, 0);
    // A DCB codes no parity as 0 and one stop bit as 0; with a ByteSize of 8 this is the usual 8N1
    // frame.
    EXPECT_EQ(FakeSerial().State.StopBits, 0);
}

TEST_F(BootModeTest, FailedOpenIsReportedWithThePathAsTyped) {
    // The trailing blank belongs to the case: the expected path is made from the name with the
    // blank still in it.
    view.Port = "ttyS9 ";
    const std::string path = PortPathFor("ttyS9 ");
    FakeSerial().MissingPaths = {path};
    boot.State = BootState::OpenPort;
    Step();
    EXPECT_EQ(boot.State, BootState::Failed);
    EXPECT_EQ(view.Label1, "Error opening port " + path);
    const std::vector<std::string> expected = {"Opening COM-port " + path, "Error opening port " + path};
    EXPECT_EQ(sink.LogLines, expected);
    EXPECT_EQ(sink.Status, "Error opening port " + path);
    EXPECT_FALSE(line.CommPort.IsOpen());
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
    boot.State = BootState::OpenPort;
    Step();
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port socket://127.0.0.1:4001", raw}));

    // The first notice stays set beside the new one, as a lasting property of the line would. The
    // later steps can therefore show that a notice still present is not told again.
    FakeSerial().Notices |= CommNotice::SettingsUnconfirmed;  // found out during the burst
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    EXPECT_EQ(sink.LogLines.back(), unconfirmed);

    sink.LogLines.clear();
    boot.State = BootState::OpenPort;  // back from the next page: the port is still open
    Step();
    Step();
    EXPECT_TRUE(sink.LogLines.empty());

    // Closing the port is what makes the next open a new connection. Both notices are set by then,
    // so both are logged again after the opening line.
    line.CommPort.Close();
    boot.State = BootState::OpenPort;
    Step();
    Step();
    EXPECT_EQ(sink.LogLines, (std::vector<std::string>{"Opening COM-port socket://127.0.0.1:4001", raw, unconfirmed}));
}

TEST_F(BootModeTest, AlreadyOpenPortGoesStraightToTheBurstSilently) {
    StartPolling();
    // The label, the memos and AdviceShown get values the step could not leave by accident: the
    // label must survive, the others must be reset.
    view.Label1 = "earlier text";
    view.Memo4 = view.Memo5 = view.Memo6 = true;
    boot.AdviceShown = true;
    sink.LogLines.clear();
    FakeSerial().Calls.clear();
    boot.State = BootState::OpenPort;
    Step();
    EXPECT_EQ(boot.State, BootState::ResetBurst);
    EXPECT_EQ(view.Label1, "earlier text");
    EXPECT_TRUE(sink.LogLines.empty());
    // Going back to the open step starts a new run, which may show its advice once again.
    EXPECT_FALSE(boot.AdviceShown);
    EXPECT_FALSE(view.Memo4 || view.Memo5 || view.Memo6);
    EXPECT_TRUE(FakeSerial().Calls.empty()) << "the open port is not touched";
}

TEST_F(BootModeTest, BurstSendsFourteenBytesAtEachRateInOrder) {
    boot.State = BootState::OpenPort;
    Step();
    const int32_t before = VirtualHost().Now();
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    EXPECT_TRUE(view.Memo4);

    std::vector<std::pair<uint32_t, std::string>> expected;
    // The order matters as much as the rates: the comparison below is of the whole sequence of
    // writes, two for each rate.
    for (uint32_t rate : {4800u, 9600u, 115200u, 400000u}) {
        expected.push_back({rate, "\r"});
        expected.push_back({rate, "\rRESET\rRESET\r"});
    }
    std::vector<std::pair<uint32_t, std::string>> written;
    for (const auto& write : FakeSerial().Writes) written.push_back({write.BaudRate, write.Bytes});
    EXPECT_EQ(written, expected);
    // Four rates of 14 bytes each.
    EXPECT_EQ(FakeSerial().WrittenBytes().size(), 56u);
    // The pauses: 10 ms after the CR, 25 ms after the flushed reset commands.
    for (size_t i = 0; i < 4; ++i) {
        // Writes come in pairs, the CR at 2i and the reset commands at 2i + 1. For i = 1 these are
        // writes 2 and 3, both at 9600 baud.
        EXPECT_EQ(FakeSerial().Writes[2 * i + 1].AtMs - FakeSerial().Writes[2 * i].AtMs, 10);
    }
    // Each rate takes 10 ms after the CR and 25 ms after the commands, 35 ms in all, so four rates
    // take 140 ms.
    EXPECT_EQ(VirtualHost().Now() - before, 4 * 35);
    // One drain for each rate: bytes still queued when the rate changes would go out at the wrong
    // speed.
    EXPECT_EQ(std::count(FakeSerial().Calls.begin(), FakeSerial().Calls.end(), "drain"), 4);

    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
    EXPECT_EQ(FakeSerial().Timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutMultiplier, 0u);
    // With the interval and the multiplier at 0, a read's limit is 50 ms however many bytes it
    // asks for.
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutConstant, 50u);
    // The 10-second and 60-second limits count from the end of the burst, not from the opening of
    // the port.
    EXPECT_EQ(boot.StartTime, VirtualHost().Now());
    EXPECT_TRUE(sink.LogLines.size() == 1) << "the burst logs nothing";
}

// A refusal ends the burst instead of skipping one rate: with 9600 refused, 4800 has been sent and
// 115200 is not tried, although the device would take it. The line still ends at 115200 for the
// polls.
TEST_F(BootModeTest, RefusedRateEndsTheBurstSilently) {
    const struct {
        uint32_t refused;
        std::vector<uint32_t> ratesHeard;
    } cases[] = {{400000, {4800, 9600, 115200}}, {4800, {}}, {9600, {4800}}};
    for (const auto& c : cases) {
        // Called by hand to give every case a fresh device; the sink is not part of SetUp and is
        // cleared separately.
        SetUp();
        sink.LogLines.clear();
        // A copy for the hook, which stays on the device after this pass of the loop is over.
        const uint32_t refused = c.refused;
        FakeSerial().AcceptsSettings = [refused](const DCB& dcb) { return dcb.BaudRate != refused; };
        // Left in its default state, which must therefore be the one that opens the port. Step()
        // is of no use here, as it works on the fixture's own entry and line.
        TBootModeEntry fresh;  // each case opens the port anew
        TReceiverLine freshLine;
        fresh.PortText = view.Port;
        BootModeStep(fresh, freshLine, view);
        BootModeStep(fresh, freshLine, view);
        EXPECT_EQ(fresh.State, BootState::Poll) << c.refused;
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
    // The error number set above makes the difference: the refusals of the previous test carry the
    // device's default number 5 and log nothing, while an invalid-parameter error is put into
    // words.
    FakeSerial().AcceptsSettings = [](const DCB& dcb) { return dcb.BaudRate != 400000; };
    boot.State = BootState::OpenPort;
    Step();
    // Removes the opening line, so the one line expected below can only come from the burst.
    sink.LogLines.clear();
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    EXPECT_EQ(FakeSerial().WrittenAt(115200), RateSequence);
    ASSERT_EQ(sink.LogLines.size(), 1u);
    EXPECT_NE(sink.LogLines[0].find("The port cannot run at 400000 baud; the reset burst went out at the other rates"),
              std::string::npos)
        << sink.LogLines[0];
}

// The burst swallows a failed write and goes on to polling, whereas a failed write during a poll
// is passed on to the caller as ECommError.
TEST_F(BootModeTest, FailedWriteEndsTheBurstAndPollingStillStarts) {
    boot.State = BootState::OpenPort;
    Step();
    FakeSerial().FailingOps = {"write"};
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
}

TEST_F(BootModeTest, RefusedWorkingRateAfterTheBurstLeavesTheStepWithAPortError) {
    boot.State = BootState::OpenPort;
    Step();
    // Set after the port has been opened at 115200. The burst meets the refusal at its third rate
    // and ends quietly; setting the rate for the polls then meets it again, and that failure is
    // thrown.
    FakeSerial().AcceptsSettings = [](const DCB& dcb) { return dcb.BaudRate != 115200; };
    EXPECT_THROW(Step(), ECommError);
    // The exception leaves before the state moves on, so the entry still stands at the burst.
    EXPECT_EQ(boot.State, BootState::ResetBurst);
}

// One answer to a poll and what must come of it. The line includes its line end, if it has one;
// logged is the greeting as the log shows it and is not looked at for a rejected line.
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
    Step();
    // One step sends exactly one query, whether or not the answer qualifies.
    EXPECT_EQ(FakeSerial().WrittenBytes(), "?\r\n");
    if (greeting.accepted) {
        EXPECT_EQ(boot.State, BootState::Established);
        EXPECT_EQ(sink.LogLines.back(), "Established communication: " + greeting.logged);
        EXPECT_TRUE(view.Memo4);
        EXPECT_FALSE(view.Memo5);
        EXPECT_TRUE(view.Memo6);
    } else {
        EXPECT_EQ(boot.State, BootState::Poll);
        // The one line is the message about opening the port.
        EXPECT_EQ(sink.LogLines.size(), 1u) << "a reply that does not qualify is never reported";
    }
}

// The length is taken before trailing blanks are trimmed: "+ABCDEFGH" has 9 characters, its two
// blanks make 11, so it is accepted and logged without them. "+KAVRINBOO" has 10 and fails,
// "+KAVRINBOOT" has 11 and passes. A CR alone is enough to end a line, but text without a line end
// is no greeting.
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
    // Due 70 ms from now, past the 50 ms read limit. Put together, the parts would be a valid
    // greeting of 16 characters; the second part alone starts with a blank instead of a plus.
    FakeSerial().Arrive(VirtualHost().Now() + 70, " BOOT 3.1\r\n");
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    VirtualHost().Advance(20);
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
}

TEST_F(BootModeTest, PollShowsTheSecondsSincePollingBegan) {
    StartPolling();
    // The poll's own time is added to these 12345 ms, and the status still shows whole seconds.
    VirtualHost().Advance(12345);
    Step();
    EXPECT_EQ(sink.Status, "Waiting for '+' (12 seconds)");
}

TEST_F(BootModeTest, AdviceAfterMoreThanTenSecondsOnceAndTimeoutAfterMoreThanSixty) {
    StartPolling();
    // Limits are checked when a poll ends, so the tests below need its length: a poll begun at
    // 10000 - poll ends exactly at 10000 ms.
    const int32_t poll = PollDuration();  // one unanswered poll on the virtual clock
    ASSERT_GT(poll, 50);

    // A poll that ends exactly 10.000 s after the burst: no advice yet; one ending at 10.001 s: advice.
    VirtualHost().SetNow(boot.StartTime + 10000 - poll);
    Step();
    EXPECT_FALSE(view.Memo5);
    EXPECT_FALSE(boot.AdviceShown);
    // This sets the clock back a little, which does no harm because the step compares the time
    // with StartTime.
    VirtualHost().SetNow(boot.StartTime + 10001 - poll);
    Step();
    EXPECT_TRUE(view.Memo5);
    EXPECT_TRUE(boot.AdviceShown);

    // Shown once per run: hiding it by hand does not bring it back.
    view.Memo5 = false;
    VirtualHost().SetNow(boot.StartTime + 30000);
    Step();
    EXPECT_FALSE(view.Memo5);
    // Hiding the memo through the field does not touch the counter, so 1 means the step did not
    // show it again.
    EXPECT_EQ(view.Memo5Shown, 1);

    // The same edge for giving up: a poll ending at 60.000 s still goes on, one ending at 60.001 s
    // fails.
    VirtualHost().SetNow(boot.StartTime + 60000 - poll);
    Step();
    EXPECT_EQ(boot.State, BootState::Poll);
    VirtualHost().SetNow(boot.StartTime + 60001 - poll);
    Step();
    EXPECT_EQ(boot.State, BootState::Failed);
    EXPECT_EQ(std::count(sink.LogLines.begin(), sink.LogLines.end(),
                         "Timeout while trying to establishing communication to bootloader"),
              1);
    EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to establishing communication to bootloader");
    EXPECT_TRUE(line.CommPort.IsOpen()) << "the port stays open until the wizard closes it";
    EXPECT_TRUE(view.Memo4 && !view.Memo6);
}

TEST_F(BootModeTest, NoAnswerAtAllEndsAfterSixtySecondsOfPolling) {
    StartPolling();
    int polls = 0;
    // The cap on polls keeps a time-out that no longer works from hanging the test.
    while (boot.State == BootState::Poll && polls < 10000) {
        Step();
        VirtualHost().Advance(20);  // the loop's pause
        ++polls;
    }
    EXPECT_EQ(boot.State, BootState::Failed);
    EXPECT_GT(SecondsSince(boot.StartTime), 60.0L);
    // The 0.2 s leave room for the poll that crosses the limit and the 20 ms pause after it.
    EXPECT_LT(SecondsSince(boot.StartTime), 60.2L);
    EXPECT_EQ(view.Memo5Shown, 1);
    // Three bytes for each poll, "?" with CR LF, and nothing else on the line.
    EXPECT_EQ(FakeSerial().WrittenBytes().size(), static_cast<size_t>(polls) * 3);
}

TEST_F(BootModeTest, PollWriteFailureLeavesTheStepWithThePortError) {
    StartPolling();
    FakeSerial().FailingOps = {"write"};
    EXPECT_THROW(Step(), ECommError);
    // The state stays at polling, because the exception leaves the step before any change.
    EXPECT_EQ(boot.State, BootState::Poll);
}

TEST_F(BootModeTest, OtherStatesDoNothing) {
    for (int8_t state : {int8_t{0}, int8_t{4}, int8_t{5}, int8_t{6}, int8_t{-1}}) {
        boot.State = static_cast<BootState>(state);
        Step();
        EXPECT_EQ(boot.State, static_cast<BootState>(state));
    }
    // This test never opens the port, so a single recorded call would mean that one of these
    // states touched it.
    EXPECT_TRUE(FakeSerial().Calls.empty());
    EXPECT_TRUE(sink.LogLines.empty());
    EXPECT_EQ(view.Label1, "Label1");
}

// What the line carried during the polls of a run that gave up, recorded for the diagnosis without
// a word more in the log or a byte more on the line.
struct LineDuringPolls {
    const char* name;
    // Gets the time the polls began and schedules its bytes relative to it, before the first poll
    // runs.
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
    c.arrivals(boot.StartTime);
    int polls = 0;
    // Ends through the 60-second limit, since no case in the table contains a greeting.
    while (boot.State == BootState::Poll) {
        Step();
        VirtualHost().Advance(20);
        ++polls;
    }
    EXPECT_EQ(boot.State, BootState::Failed);
    EXPECT_EQ(boot.LineHeard.Kind, c.kind);
    EXPECT_EQ(boot.LineHeard.Bytes, c.bytes);
    EXPECT_EQ(boot.LineHeard.Lines, c.lines);
    EXPECT_EQ(boot.LineHeard.FirstLine, c.firstLine);
    std::string polled;
    // Listening must not change what is sent: the line carries one query for each poll, whatever
    // arrived.
    for (int i = 0; i < polls; ++i) polled += "?\r\n";
    EXPECT_EQ(FakeSerial().WrittenBytes(), polled);
    const std::vector<std::string> logged = {"Opening COM-port " + PortPathFor("ttyS0"),
                                             "Timeout while trying to establishing communication to bootloader"};
    EXPECT_EQ(sink.LogLines, logged);
    EXPECT_EQ(line.Tap, nullptr) << "only the polls listen";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineDuringPollsTest,
    ::testing::Values(LineDuringPolls{"Silence", [](int32_t) {}, TLineHeardKind::Nothing, 0, 0, ""},
                      // A receiver talking at another rate: every byte arrives with its top bit set, line ends kept.
                      LineDuringPolls{"NoiseOnceASecond",
                                      [](int32_t since) {
                                          // The last arrival is at 59 s, before the polls give up,
                                          // so everything is read: 59 times 8 bytes are 472. The
                                          // CR LF pairs count as bytes, but what they end is not
                                          // text, so no line is counted.
                                          for (int second = 1; second <= 59; ++second)
                                              FakeSerial().Arrive(since + second * 1000,
                                                                  "\xC1\xB2\xA3\xE4\xD5\xC6\r\n");
                                      },
                                      TLineHeardKind::BytesWithoutLines, 59 * 8, 0, ""},
                      LineDuringPolls{"NmeaOnceASecond",
                                      [](int32_t since) {
                                          // The sentence has 36 characters and CR LF makes 38, so
                                          // 59 of them give 2242 bytes. The first line is kept
                                          // without its line end.
                                          for (int second = 1; second <= 59; ++second)
                                              FakeSerial().Arrive(since + second * 1000, ZdaLine);
                                      },
                                      TLineHeardKind::OtherLines, 59 * 38, 59, ZdaLine.substr(0, 36)},
                      // Sent during the burst, read by the first poll; split over two polls, still one line.
                      LineDuringPolls{"BurstEchoAndASplitLine",
                                      [](int32_t since) {
                                          // 6, 4 and 6 bytes make the 16 expected. The lone CR
                                          // ends the first line, and the two later parts together
                                          // form the second.
                                          FakeSerial().Arrive(since, "RESET\r");
                                          FakeSerial().Arrive(since + 30, "$GPZ");
                                          FakeSerial().Arrive(since + 100, "DA,1\r\n");
                                      },
                                      TLineHeardKind::OtherLines, 16, 2, "RESET"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BootModeTest, GreetingIsRecordedWhenBootModeIsEstablished) {
    StartPolling();
    // Both lines come in one answer. The greeting decides the kind, while the first line remains
    // the sentence that came before it.
    AnswerPollsWith(ZdaLine + "+KAVRIN BOOT 3.1\r\n");
    Step();
    EXPECT_EQ(boot.State, BootState::Established);
    EXPECT_EQ(boot.LineHeard.Kind, TLineHeardKind::Greeting);
    EXPECT_EQ(boot.LineHeard.Lines, 2u);
    EXPECT_EQ(boot.LineHeard.FirstLine, ZdaLine.substr(0, 36));
}

TEST_F(BootModeTest, ShortGreetingsAreQuotedAsOtherLines) {
    StartPolling();
    // Ten characters, one too few for a greeting, so the run times out although every poll was
    // answered.
    AnswerPollsWith("+KAVRIN-B3\r\n");
    while (boot.State == BootState::Poll) {
        Step();
        VirtualHost().Advance(20);  // the loop's pause; the short answers take no time
    }
    EXPECT_EQ(boot.LineHeard.Kind, TLineHeardKind::OtherLines);
    EXPECT_EQ(boot.LineHeard.FirstLine, "+KAVRIN-B3");
    EXPECT_GT(boot.LineHeard.Lines, 1u) << "every poll brought one";
}

TEST_F(BootModeTest, ANewRunAndAFreshSessionStartFromNothingHeard) {
    StartPolling();
    FakeSerial().ArriveNow(ZdaLine);
    Step();
    ASSERT_EQ(boot.LineHeard.Kind, TLineHeardKind::OtherLines);
    // The port is still open, so this also shows that the record is cleared when the step has
    // nothing to open.
    boot.State = BootState::OpenPort;
    Step();
    EXPECT_EQ(boot.LineHeard.Kind, TLineHeardKind::Nothing);
    EXPECT_EQ(boot.LineHeard.Bytes, 0u);
    EXPECT_TRUE(boot.LineHeard.FirstLine.empty());

    const TBootModeEntry fresh;
    EXPECT_EQ(fresh.LineHeard.Kind, TLineHeardKind::Nothing);
    EXPECT_EQ(fresh.LineHeard.Bytes, 0u);
}

TEST_F(BootModeTest, OnlyThePollsListenEvenWhenAReadFails) {
    StartPolling();
    FakeSerial().FailingOps = {"read"};
    EXPECT_THROW(Step(), ECommError);
    // The tap has to be taken off on the way out of a failed poll too; left in place, it would go
    // on recording whatever is read later.
    EXPECT_EQ(line.Tap, nullptr);

    FakeSerial().FailingOps.clear();
    FakeSerial().ArriveNow(ZdaLine);
    // Reads the sentence through the same line the polls used. A tap left behind by the failed
    // poll would show here as bytes in boot.LineHeard.
    EXPECT_EQ(FlushInput(line, line.CommPort), TFlushResult::Quiet);
    EXPECT_EQ(boot.LineHeard.Bytes, 0u) << "what the upload's flush drains is not the polls' business";
}

}  // namespace
