// Routing of messages by level to the activity log and the status line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Reporting.h"
#include "tests/support/RecordingSink.h"

namespace {

// Checks how a message's level decides whether it reaches the activity log, the status line, both
// or neither, using a sink that records what it receives. The routing table pairs levels with
// expected destinations; the remaining tests cover empty text, formatting and the absence of a
// sink. A recording sink starts receiving once constructed, so each test creates one before
// logging.
struct Route {
    int level;
    bool toLog;
    bool toStatus;
};

class ReportingRoute : public ::testing::TestWithParam<Route> {};

TEST_P(ReportingRoute, LevelDecidesWhereTheTextLands) {
    const Route route = GetParam();
    TRecordingSink sink;
    LogMessage(route.level, "message");
    EXPECT_EQ(sink.Log, route.toLog ? "message\r\n" : "");
    EXPECT_EQ(sink.Status, route.toStatus ? "message" : "");
}

// Levels above 255 land where their low byte would: 0x102 like 2, 0x109 like 9 and 0x10A like 10.
// Zero and the negative levels go to both places.
INSTANTIATE_TEST_SUITE_P(Levels, ReportingRoute,
                         ::testing::Values(Route{1, true, true}, Route{2, true, true}, Route{8, true, true},
                                           Route{9, false, true}, Route{10, false, false}, Route{0, true, true},
                                           Route{-5, true, true}, Route{0x102, true, true}, Route{0x109, false, true},
                                           Route{0x10A, false, false}, Route{INT32_MIN, true, true}));

TEST(Reporting, EmptyTextAppendsAnEmptyLineAndBlanksTheStatus) {
    TRecordingSink sink;
    LogMessage(9, "busy");
    LogMessage(2, "");
    EXPECT_EQ(sink.Log, "\r\n");
    EXPECT_EQ(sink.Status, "");
}

TEST(Reporting, StatusKeepsTheLatestAndLogKeepsOnlyLogLevels) {
    TRecordingSink sink;
    LogMessage(1, "Flash succesful!");
    LogMessage(9, "Waiting for '+' (3 seconds)");
    EXPECT_EQ(sink.LogLines.back(), "Flash succesful!");
    EXPECT_EQ(sink.Status, "Waiting for '+' (3 seconds)");
}

TEST(Reporting, PrintfFormatsWithoutTruncation) {
    TRecordingSink sink;
    LogPrintf(9, "%d lines uploaded (%d%%)", 300, 18);
    EXPECT_EQ(sink.Status, "300 lines uploaded (18%)");
    EXPECT_EQ(sink.Log, "");

    // Far longer than a usual fixed buffer, so a cut would show.
    const std::string longText(20000, 'x');
    LogPrintf(2, "Established communication: %s", longText.c_str());
    EXPECT_EQ(sink.Status, "Established communication: " + longText);
}

TEST(Reporting, OutsideTextIsNeverAFormat) {
    TRecordingSink sink;
    // LogMessage takes finished text; read as a format, %s and %n would look for arguments that do
    // not exist.
    LogMessage(2, "Status: -100%s done %n");
    EXPECT_EQ(sink.Status, "Status: -100%s done %n");
}

TEST(Reporting, NoSinkDropsMessages) {
    TRecordingSink sink;
    // The sink object stays alive but is detached, so it can show that nothing reaches it until it
    // is set again.
    SetReportSink(nullptr);
    LogMessage(1, "nowhere");
    LogPrintf(9, "%s", "nowhere either");
    EXPECT_EQ(ReportSink(), nullptr);
    EXPECT_TRUE(sink.LogLines.empty() && sink.StatusHistory.empty()) << "a removed sink hears nothing";

    SetReportSink(&sink);
    LogMessage(1, "heard");
    EXPECT_EQ(sink.LogLines, std::vector<std::string>{"heard"}) << "what was dropped is not kept for later";
    EXPECT_EQ(sink.StatusHistory, std::vector<std::string>{"heard"});
}

}  // namespace
