// Reply lines, waits with time limits and the input flush, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ReplyReception.h"
#include "procedures/ReceiverLine.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/VirtualHost.h"

namespace {

// Exercises reading reply lines, waiting for a prefix and flushing input, with a fake port feeding
// bytes at set times on a virtual clock. The fixture opens its own port and passes it to each call
// along with a session that holds the reception state, while the sink collects log and status
// messages. Tests queue input, call the wait or flush, then check the text, the clock and the
// messages. Exact times matter: a read that finds nothing costs 10 ms, so waits end on pass
// boundaries.
class ReplyReceptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        port.Open();
    }
    // By default a complete line is required, and shown at -1 makes the waiting message count the
    // wait's own seconds; any other value used here is displayed as given.
    int Wait(const std::string& prefix, float limit, int completeLine = 1, int shown = -1) {
        return WaitForReply(session, reply, prefix, limit, completeLine, port, shown);
    }

    TVirtualHostScope host;
    TRecordingSink sink;
    TReceiverLine session;  // its reply reception; the port is the test's own
    TCommPort port;
    std::string reply;
};

// Combines the fixture with a string parameter, so that each line end runs with a fresh port and
// clock.
class LineEnds : public ReplyReceptionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineEnds, EveryLineEndBehavesAlike) {
    FakeSerial().ArriveNow(std::string("+123") + GetParam());
    ASSERT_EQ(Wait("+", 1.0f), 1);
    EXPECT_EQ(reply, "+123");
    // Whatever is left of the line end is an empty line, which the next wait passes over.
    FakeSerial().Arrive(100, "+5\r");
    ASSERT_EQ(Wait("+", 1.0f), 1);
    EXPECT_EQ(reply, "+5");
    EXPECT_EQ(VirtualHost().Now(), 100);
}

INSTANTIATE_TEST_SUITE_P(CrLf, LineEnds, ::testing::Values("\r\n", "\n", "\r", "\n\r", "\r\r"));

TEST_F(ReplyReceptionTest, PartialLineIsAcceptedOnlyWhenItEnds) {
    // The prefix already matches at 0 ms, but the wait holds out for the CR at 40 ms and joins
    // both pieces.
    FakeSerial().ArriveNow("+12");
    FakeSerial().Arrive(40, "3\r");
    ASSERT_EQ(Wait("+", 1.0f), 1);
    EXPECT_EQ(reply, "+123");
    EXPECT_EQ(VirtualHost().Now(), 40);
}

// Two sessions on one process: a line ended in one never empties the other's text.
TEST_F(ReplyReceptionTest, EachReceptionKeepsItsOwnLineEnd) {
    // ReadReplyLine is called directly here, without a wait to set the time-outs first; the third
    // value lets a read give up after 10 ms.
    port.SetTimeouts(COMMTIMEOUTS{0, 0, 10, 0, 0});
    TReplyReception other;
    std::string text;
    FakeSerial().ArriveNow("+1\r");
    ASSERT_EQ(ReadReplyLine(session, text, port), 1);
    EXPECT_EQ(text, "+1");
    // Stands for a line half received. Were the ended-line state shared, the CR read through
    // session would clear this text and leave only "3".
    std::string otherText = "+2";
    FakeSerial().ArriveNow("3");
    EXPECT_EQ(ReadReplyLine(other, otherText, port), 0);
    EXPECT_EQ(otherText, "+23") << "the other reception's line goes on";
    FakeSerial().ArriveNow("4");
    EXPECT_EQ(ReadReplyLine(session, text, port), 0);
    EXPECT_EQ(text, "4") << "this reception's ended line makes way for the next";
}

TEST_F(ReplyReceptionTest, LinesWithOtherBeginningsArePassedOver) {
    // The blank before +9 makes it a different beginning, so only the last line matches.
    FakeSerial().ArriveNow("OK\r$GPZDA,1*00\r\n +9\r+5\r");
    ASSERT_EQ(Wait("+", 1.0f), 1);
    EXPECT_EQ(reply, "+5");
}

TEST_F(ReplyReceptionTest, PrefixTestIsExactAndCaseSensitive) {
    FakeSerial().ArriveNow("ok\rOk\rOK\r");
    ASSERT_EQ(Wait("OK", 1.0f), 1);
    EXPECT_EQ(reply, "OK");
}

TEST_F(ReplyReceptionTest, EmptyPrefixWithoutCompleteLineTakesAnyPartialLine) {
    // The empty line from the CR LF does not satisfy even an empty prefix; the wait goes on to
    // "ab", which needs no line end.
    FakeSerial().ArriveNow("\r\nab");
    ASSERT_EQ(Wait("", 1.0f, 0), 1);
    EXPECT_EQ(reply, "ab");
    EXPECT_EQ(VirtualHost().Now(), 10) << "the read that found no more bytes ended after 10 ms";
}

TEST_F(ReplyReceptionTest, NoReplyEndsExactlyAtTheLimitWithThePartialLineKept) {
    FakeSerial().ArriveNow("+incomplete");
    EXPECT_EQ(Wait("+", 1.0f), 0);
    // 1000 ms times 0.001 in extended precision lies just below one second: one more 10-ms pass.
    EXPECT_EQ(VirtualHost().Now(), 1010);
    EXPECT_EQ(reply, "+incomplete");
    EXPECT_TRUE(sink.Log.empty()) << "a time-out is the caller's to report";
}

TEST_F(ReplyReceptionTest, LimitOfZeroOrLessReadsAndLogsNothing) {
    for (const float limit : {0.0f, -1.0f}) {
        reply = "old";
        FakeSerial().Calls.clear();
        // Cleared so that the 10 checked below can only have been set by this wait.
        FakeSerial().Timeouts = {};
        EXPECT_EQ(Wait("+", limit), 0);
        EXPECT_EQ(reply, "");
        EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutConstant, 10u) << "time-outs are still set";
        EXPECT_EQ(std::count(FakeSerial().Calls.begin(), FakeSerial().Calls.end(), "read"), 0);
        EXPECT_TRUE(sink.StatusHistory.empty());
    }
}

TEST_F(ReplyReceptionTest, WaitingMessageShowsTheWaitsOwnSecondsOncePerSecond) {
    // The message appears when the whole second changes, not on every pass: some 250 passes give
    // three messages, for seconds 0, 1 and 2.
    EXPECT_EQ(Wait("+", 2.5f), 0);
    const std::vector<std::string> expected = {"Waiting for '+' (0 seconds)", "Waiting for '+' (1 second)",
                                               "Waiting for '+' (2 seconds)"};
    EXPECT_EQ(sink.StatusHistory, expected);
}

TEST_F(ReplyReceptionTest, WaitingMessageShowsAGivenNumberEachTimeTheSecondChanges) {
    // The number shown stays at 7, yet the message is still repeated at seconds 0, 1 and 2.
    EXPECT_EQ(Wait("-", 2.5f, 1, 7), 0);
    const std::vector<std::string> expected(3, "Waiting for '-' (7 seconds)");
    EXPECT_EQ(sink.StatusHistory, expected);
    sink.StatusHistory.clear();
    EXPECT_EQ(Wait("", 0.5f, 0, 1), 0);
    EXPECT_EQ(sink.StatusHistory, std::vector<std::string>{"Waiting for any data (1 second)"});
}

TEST_F(ReplyReceptionTest, WaitLetsWindowMessagesRunOncePerPass) {
    EXPECT_EQ(Wait("+", 0.1f), 0);
    EXPECT_EQ(VirtualHost().ProcessMessagesCalls, 11) << "ten 10-ms passes, and one at exactly the limit";
}

TEST_F(ReplyReceptionTest, ClosedPortThrowsOutOfTheWait) {
    port.Close();
    try {
        Wait("+", 1.0f);
        FAIL() << "no error";
    } catch (const ECommError& error) {
        EXPECT_EQ(error.Code, 7);
    }
}

TEST_F(ReplyReceptionTest, FailedTimeoutSettingIsLoggedAndTheWaitGoesOn) {
    FakeSerial().FailingOps = {"settimeouts"};
    FakeSerial().Arrive(300, "+ok\r");
    EXPECT_EQ(Wait("+", 1.0f), 1);
    EXPECT_EQ(sink.LogLines, std::vector<std::string>{"Error setting COM-port timeout values"});
}

TEST_F(ReplyReceptionTest, EndlessDataWithoutLineEndStaysBoundedAndTheWaitEnds) {
    FakeSerial().ArriveNow(std::string(100000, 'a'));
    EXPECT_EQ(Wait("+", 0.05f), 0);
    EXPECT_EQ(reply.size(), MaxReplyLineBytes);
    // The first CR closes the endless line, which is passed over; +OK then starts with an empty
    // text despite the full buffer before it.
    FakeSerial().ArriveNow("\r+OK\r");
    EXPECT_EQ(Wait("+", 0.05f), 1);
    EXPECT_EQ(reply, "+OK");
}

TEST_F(ReplyReceptionTest, EndlessDataAtTheLineRateEndsTheWaitAtItsLimit) {
    // A minute of bytes without a line end at 115200 baud: 11.52 bytes every millisecond.
    const size_t minute = 11520 * 60;
    FakeSerial().ArriveAtLineRate(0, std::string(minute, 'a'), 115200);
    EXPECT_EQ(Wait("+", 1.0f), 0);
    // A reading of the line ends after 1024 bytes, 88.9 ms of the line; the wait looks at its limit
    // and lets messages run between readings, so the twelfth, ending with byte 12288 at 1066 ms, is
    // its last.
    EXPECT_EQ(VirtualHost().Now(), 1066);
    // The eleventh reading ends with byte 11264 at about 978 ms, still inside the limit, so a
    // twelfth is begun.
    EXPECT_EQ(FakeSerial().PendingInputBytes(), minute - 12 * ReadReplyLineMaxBytes);
    EXPECT_EQ(reply.size(), MaxReplyLineBytes);
    EXPECT_EQ(VirtualHost().ProcessMessagesCalls, 12);
}

TEST_F(ReplyReceptionTest, OverlongLineKeepsItsBeginning) {
    // The end of the line is dropped at the size limit, but the line still counts as complete and
    // its first character still decides the match.
    FakeSerial().ArriveNow("-" + std::string(10000, 'x') + "Verifying Flash ROM...Ok\r\n");
    EXPECT_EQ(Wait("-", 1.0f), 1);
    EXPECT_EQ(reply.size(), MaxReplyLineBytes);
    EXPECT_EQ(reply[0], '-');
}

// The flush.

class FlushTest : public ReplyReceptionTest {
protected:
    void SetUp() override {
        // The base set-up must come first: it resets the fake and opens the port on which the
        // time-outs are then set.
        ReplyReceptionTest::SetUp();
        port.SetTimeouts(saved);
    }
    // Sends text every period ms from 0 until (not including) untilMs.
    void Stream(const std::string& text, int periodMs, int untilMs) {
        for (int at = 0; at < untilMs; at += periodMs) FakeSerial().Arrive(at, text);
    }
    // 50 ms differs from the 10 ms a wait sets, so a missing restore would show.
    const COMMTIMEOUTS saved = {0, 0, 50, 0, 0};
};

TEST_F(FlushTest, QuietLineEndsTheFlushAfterHalfASecond) {
    EXPECT_EQ(FlushInput(session, port), TFlushResult::Quiet);
    EXPECT_EQ(VirtualHost().Now(), 510) << "half a second, plus the pass that starts at exactly 0.5 s";
    EXPECT_EQ(sink.LogLines, std::vector<std::string>{"Flushing serial port"});
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutConstant, 50u) << "saved time-outs restored";
    COMMTIMEOUTS now;
    port.GetTimeouts(now);
    EXPECT_EQ(now.ReadTotalTimeoutConstant, 50u);
}

TEST_F(FlushTest, DataThenQuietEndsHalfASecondAfterTheLastData) {
    // The last noise comes at 900 ms, so half a second of quiet cannot end before 1400.
    Stream("noise", 100, 1000);
    EXPECT_EQ(FlushInput(session, port), TFlushResult::Quiet);
    EXPECT_GE(VirtualHost().Now(), 1400);
    EXPECT_LE(VirtualHost().Now(), 1520);
    EXPECT_FALSE(FakeSerial().HasPendingInput());
    EXPECT_TRUE(session.ReplyText.empty()) << "the flush uses a text of its own";
}

TEST_F(FlushTest, DataForMoreThanFiveSecondsFails) {
    // Gaps of 100 ms never reach the half second of quiet, so only the five-second limit can end
    // this flush.
    Stream("x", 100, 20000);
    EXPECT_EQ(FlushInput(session, port), TFlushResult::KeptArriving);
    EXPECT_GT(VirtualHost().Now(), 5000);
    EXPECT_LT(VirtualHost().Now(), 5100);
    const std::vector<std::string> expected = {"Flushing serial port", "Timeout while trying to flush incoming data"};
    EXPECT_EQ(sink.LogLines, expected);
    // The time-out text is also the latest status, so the last waiting message is the entry before
    // it. It counts the flush's seconds, not those of a single short wait.
    EXPECT_EQ(sink.StatusHistory[sink.StatusHistory.size() - 2], "Waiting for any data (4 seconds)");
}

TEST_F(FlushTest, BareLineEndsDoNotHoldTheFlushOpen) {
    // Empty lines do not count as data: the flush ends at 510 ms, just as on a silent line.
    Stream("\r\n", 100, 20000);
    EXPECT_EQ(FlushInput(session, port), TFlushResult::Quiet);
    EXPECT_EQ(VirtualHost().Now(), 510);
}

TEST_F(FlushTest, EndlessDataWithoutLineEndFailsAfterFiveSeconds) {
    // Here no line ever ends, so unfinished text must count as arriving data too.
    Stream(std::string(200, 'z'), 20, 20000);
    EXPECT_EQ(FlushInput(session, port), TFlushResult::KeptArriving);
    EXPECT_LT(VirtualHost().Now(), 5100);
}

TEST_F(FlushTest, FailedRestoreIsReported) {
    // The line itself is quiet; the failed restore takes precedence in the result.
    FakeSerial().FailingOps = {"settimeouts"};
    EXPECT_EQ(FlushInput(session, port), TFlushResult::RestoreFailed);
    EXPECT_EQ(sink.LogLines.back(), "Error restoring COM-port timeout values");
}

TEST_F(FlushTest, ReadFailureLeavesTheFlushWithoutRestoring) {
    // The exception skips the restore, so the port keeps the wait's 10 ms instead of the saved 50.
    FakeSerial().FailingOps = {"read"};
    EXPECT_THROW(FlushInput(session, port), ECommError);
    EXPECT_EQ(FakeSerial().Timeouts.ReadTotalTimeoutConstant, 10u);
}

}  // namespace
