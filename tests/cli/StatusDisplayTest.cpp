// stderr while a run goes on: the progress words, the live line on a terminal, plain lines off it.
#include <gtest/gtest.h>

#include <string>

#include "cli/ProgressText.h"
#include "cli/StatusDisplay.h"
#include "tests/support/VirtualHost.h"

namespace {

TProgress WithEstimate(TProgress progress) {
    progress.SecondsLeft = EstimateSecondsLeft(progress);
    return progress;
}

TEST(ProgressTextTest, UploadShowsBarBytesRateAndTimeLeft) {
    const TProgress progress = WithEstimate({45, TTransfer{733000, 1629331}, 64.0, {}});
    // 733000 bytes in 64 s is 11.45 kB/s; 896331 bytes more take 78.3 s.
    EXPECT_EQ(ProgressBarText(progress), "[#########-----------]  45%  733/1629 kB  11.5 kB/s  1:19 left");
    EXPECT_EQ(ProgressPlainText(progress), " 45%  733/1629 kB  11.5 kB/s  1:19 left");
}

TEST(ProgressTextTest, WaitShowsTimeLeftFromTheRiseOfThePercentage) {
    EXPECT_EQ(ProgressBarText(WithEstimate({40, std::nullopt, 10.0, {}})), "[########------------]  40%  0:15 left");
}

TEST(ProgressTextTest, NothingIsEstimatedBeforeThereIsSomethingToMeasure) {
    EXPECT_EQ(ProgressBarText(WithEstimate({0, TTransfer{0, 5000}, 0.2, {}})), "[--------------------]   0%  0/5 kB");
    EXPECT_EQ(ProgressBarText(WithEstimate({3, TTransfer{150, 5000}, 0.5, {}})), "[--------------------]   3%  0/5 kB");
    EXPECT_EQ(ProgressBarText(WithEstimate({100, TTransfer{5000, 5000}, 9.0, {}})),
              "[####################] 100%  5/5 kB");
    EXPECT_EQ(ProgressBarText(WithEstimate({0, std::nullopt, 3.0, {}})), "[--------------------]   0%");
    EXPECT_EQ(ProgressBarText(WithEstimate({100, std::nullopt, 25.0, {}})), "[####################] 100%");
}

TEST(ProgressTextTest, DurationsReadAsClockTimes) {
    EXPECT_EQ(DurationText(0), "0:00");
    EXPECT_EQ(DurationText(0.2), "0:01");
    EXPECT_EQ(DurationText(65), "1:05");
    EXPECT_EQ(DurationText(7265), "2:01:05");
}

class StatusDisplayTest : public ::testing::Test {
protected:
    TStatusDisplay Make(TStatusDisplay::TMode mode, int columns = 80) {
        return TStatusDisplay(
            mode, [this](const std::string& text) { out += text; }, columns);
    }
    TVirtualHostScope host;
    std::string out;
};

TEST_F(StatusDisplayTest, OffATerminalProgressIsAPlainLineAtEachTenth) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Plain);
    display.Line("Uploading firmware...");
    display.Status("Waiting for '+' (1 second)");
    for (int percent = 0; percent <= 100; percent += 3) display.Progress(percent, std::nullopt);
    display.Progress(100, std::nullopt);
    EXPECT_EQ(out, "Uploading firmware...\n  0%\n 12%\n 21%\n 30%\n 42%\n 51%\n 60%\n 72%\n 81%\n 90%\n100%\n");
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST_F(StatusDisplayTest, APercentageThatFallsStartsANewProgress) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Plain);
    display.Progress(100, std::nullopt);
    display.Progress(0, std::nullopt);
    display.Progress(5, std::nullopt);
    EXPECT_EQ(out, "100%\n  0%\n");
}

TEST_F(StatusDisplayTest, QuietShowsErrorsOnly) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Quiet);
    display.Line("Uploading firmware...");
    display.Status("Waiting for '+' (1 second)");
    display.Progress(50, std::nullopt);
    display.Error("kavrin-upgrade-cli: cannot open /dev/ttyS9: no such device");
    EXPECT_EQ(out, "kavrin-upgrade-cli: cannot open /dev/ttyS9: no such device\n");
}

TEST_F(StatusDisplayTest, OnATerminalTheLiveLineIsRedrawnInPlace) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Status("Waiting for '+' (12 seconds)");
    EXPECT_EQ(out, "\rWaiting for '+' (12 seconds)");
    out.clear();
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Status("Flushing");
    // The shorter text blanks the rest of the longer one.
    EXPECT_EQ(out, "\rFlushing" + std::string(20, ' ') + "\rFlushing");
}

TEST_F(StatusDisplayTest, RedrawsAreLimitedButLastingLinesAlwaysShow) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Status("one");
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs - 1);
    display.Status("two");
    EXPECT_EQ(out, "\rone") << "a second redraw within the interval waits";
    out.clear();
    display.Line("Flashing firmware...");
    EXPECT_EQ(out, "\r   \rFlashing firmware...\n\rtwo") << "the live line steps aside and comes back";
}

TEST_F(StatusDisplayTest, TheLiveLineNeverWrapsAndShowsNoControlCharacters) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live, 30);
    display.Progress(50, std::nullopt);
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Status("Status: -\x1b[2Jwiped\x7f");
    const std::string last = out.substr(out.rfind('\r') + 1);
    EXPECT_EQ(last, "[##########----------]  50%  ");
    display.ClearLive();
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    TStatusDisplay wide = Make(TStatusDisplay::TMode::Live, 200);
    out.clear();
    wide.Status("Status: -\x1b[2Jwiped\x7f");
    EXPECT_EQ(out, "\rStatus: - [2Jwiped ");
}

TEST_F(StatusDisplayTest, TimeLeftCountsDownBetweenMovesOfTheProgress) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Progress(0, std::nullopt);
    VirtualHost().Advance(2500);
    display.Progress(10, std::nullopt);  // 10 % in 2.5 s: 22.5 s to go
    EXPECT_EQ(out.substr(out.rfind('\r') + 1), "[##------------------]  10%  0:23 left");
    VirtualHost().Advance(2000);
    display.Progress(10, std::nullopt);
    EXPECT_EQ(out.substr(out.rfind('\r') + 1), "[##------------------]  10%  0:21 left")
        << "the same percentage later counts down instead of estimating anew";
}

TEST_F(StatusDisplayTest, ActionTextsAlsoStayOnTheLiveLine) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Action("Erasing, Restarting and Reconfiguring...");
    EXPECT_EQ(out, "Erasing, Restarting and Reconfiguring...\n\rErasing, Restarting and Reconfiguring...");
}

TEST_F(StatusDisplayTest, ClearingTakesTheLiveLineAway) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Status("abc");
    display.ClearLive();
    display.ClearLive();
    EXPECT_EQ(out, "\rabc\r   \r");
}

}  // namespace
