// stderr while a run goes on: the progress words fitted to the terminal, the rate the line really
// carries, the live line on a terminal, plain lines off it, notices wrapped to the width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ProgressTracker.h"
#include "cli/TextWrap.h"
#include "cli/output/ProgressText.h"
#include "cli/output/StatusDisplay.h"
#include "tests/support/VirtualHost.h"

namespace {

// 115200 baud, 8N1: 11520 bytes a second.
const double LineRate = LineBytesPerSecond(115200, 8, 0, 0);

// Builds the progress of an upload in the field order run, percentage, transfer, rate, time left.
// The rate and the time may be left empty, as they are before anything could be measured. The
// percentage is passed in and not derived from the byte counts, so a test can set them separately.
TProgress Upload(int percent, int64_t sent, int64_t total, std::optional<double> rate, std::optional<double> left,
                 TRunKind run = TRunKind::Firmware) {
    return TProgress{run, percent, TTransfer{sent, total}, rate, left};
}

TEST(ProgressTextTest, OneLineSaysWhichRunWithOnePercentage) {
    // The bar has 20 cells, of which 45% fills 9. Bytes are shown in thousands (733000 gives 733),
    // and 78.3 seconds are rounded up to 1:19.
    EXPECT_EQ(ProgressLiveText(Upload(45, 733000, 1629331, 11520, 78.3), 79),
              "firmware [#########-----------]  45%  733/1629 kB  11.5 kB/s  1:19 left");
    EXPECT_EQ(ProgressLiveText(Upload(45, 85000, 188409, 11520, 8.9, TRunKind::SettingsReset), 79),
              "settings reset [#########-----------]  45%  85/188 kB  11.5 kB/s  0:09 left");
    // A restart has no transfer and no rate; those parts are left out instead of being shown as
    // zero.
    EXPECT_EQ(ProgressLiveText({TRunKind::Restart, 40, std::nullopt, std::nullopt, 15.0}, 79),
              "restarting [########------------]  40%  0:15 left");
    // The plain form has no bar but keeps the percentage right-aligned in three columns, hence the
    // two blanks before 45%.
    EXPECT_EQ(ProgressPlainText(Upload(45, 733000, 1629331, 11520, 78.3)),
              "firmware  45%  733/1629 kB  11.5 kB/s  1:19 left");
}

// The widest text the live line can hold must fit 79 columns (80 less the one that keeps the line
// from wrapping), and narrower terminals lose the least useful parts first, never the run or the
// percentage.
TEST(ProgressTextTest, FitsTheTerminalByNarrowingTheBarThenDroppingDetails) {
    // The longer of the two upload names, five-digit kB counts, 100% and a time with hours: with
    // the full 20-cell bar this would take 83 columns, so the bar must give up at least four
    // cells.
    const TProgress widest = Upload(100, 21474836, 21474836, 11520, 7265, TRunKind::SettingsReset);
    EXPECT_LE(ProgressLiveText(widest, 79).size(), 79u) << ProgressLiveText(widest, 79);
    const TProgress progress = Upload(45, 733000, 1629331, 11520, 78.3);
    // The full text takes 71 columns. At 65 the bar shrinks from 20 cells to 14. At 60 it would
    // have to shrink to 9; the time left is dropped instead and the bar gets its 20 cells back. At
    // 40 the rate goes too and 11 cells remain, at 30 the byte counts go, and at 19 the bar
    // itself. "firmware  45%" needs 13 columns, so at 10 the text is simply cut.
    const struct {
        size_t Columns;
        std::string Text;
    } cases[] = {
        {79, "firmware [#########-----------]  45%  733/1629 kB  11.5 kB/s  1:19 left"},
        {65, "firmware [######--------]  45%  733/1629 kB  11.5 kB/s  1:19 left"},
        {60, "firmware [#########-----------]  45%  733/1629 kB  11.5 kB/s"},
        {40, "firmware [####-------]  45%  733/1629 kB"},
        {30, "firmware [######--------]  45%"},
        {19, "firmware  45%"},
        {10, "firmware  "},
    };
    for (const auto& c : cases) {
        const std::string text = ProgressLiveText(progress, c.Columns);
        EXPECT_EQ(text, c.Text) << c.Columns;
        EXPECT_LE(text.size(), c.Columns) << c.Columns;
    }
}

TEST(ProgressTextTest, DurationsReadAsClockTimes) {
    EXPECT_EQ(DurationText(0), "0:00");
    // Fractions are rounded up, so 0:00 is not shown while some time is left.
    EXPECT_EQ(DurationText(0.2), "0:01");
    EXPECT_EQ(DurationText(65), "1:05");
    // 7265 is two hours, one minute and five seconds; the hours appear once there are any, and the
    // minutes then get two digits.
    EXPECT_EQ(DurationText(7265), "2:01:05");
}

// Bytes a second are the baud rate divided by the bits of one frame: start bit, data bits, parity
// bit if any, stop bits. The last two arguments are codes, not counts: a parity other than 0 adds
// one bit, and stop codes 0, 1 and 2 mean 1, 1.5 and 2 bits. So 7, 1, 1 gives 1 + 7 + 1 + 1.5 =
// 10.5.
TEST(ProgressTrackerTest, LineCapacityFollowsTheFrame) {
    EXPECT_DOUBLE_EQ(LineBytesPerSecond(115200, 8, 0, 0), 11520.0);
    EXPECT_DOUBLE_EQ(LineBytesPerSecond(9600, 8, 2, 0), 9600.0 / 11);
    EXPECT_DOUBLE_EQ(LineBytesPerSecond(9600, 8, 0, 2), 9600.0 / 11);
    EXPECT_DOUBLE_EQ(LineBytesPerSecond(9600, 7, 1, 1), 9600.0 / 10.5);
}

// The system takes the first bytes of a run into its buffers at once (18 KB on a pseudo-terminal),
// so a rate over the whole run starts far above the line's; the window lets that start go, and the
// line's capacity caps whatever remains.
TEST(ProgressTrackerTest, RateIsAveragedOverAWindowAndNeverAboveTheLine) {
    TProgressTracker tracker;
    const int64_t total = 1629331;
    const int64_t buffered = 18000;
    int32_t now = 1000;
    std::vector<double> rates;
    // The buffer fills at once, then the line drains at its rate; a look every 300 ms.
    for (int look = 0; look <= 40; ++look, now += 300) {
        const double seconds = look * 0.3;
        // The first look reports nothing sent, so the buffered 18000 bytes arrive as a jump at
        // look 1: about 21456 bytes in 0.3 s, over 71000 a second, far more than the line can
        // carry.
        const auto sent = static_cast<int64_t>(look == 0 ? 0 : buffered + seconds * LineRate);
        const TProgress progress = tracker.Update(TRunKind::Firmware, static_cast<int>(sent * 100 / total),
                                                  TTransfer{sent, total}, now, LineRate);
        // Until the shortest measuring time has passed the rate must be empty, not zero, so that
        // the display leaves it out.
        if (look * 300 < TProgressTracker::ShortestMeasureMs) {
            EXPECT_FALSE(progress.BytesPerSecond) << "nothing to measure yet at look " << look;
            continue;
        }
        ASSERT_TRUE(progress.BytesPerSecond) << look;
        EXPECT_LE(*progress.BytesPerSecond, LineRate) << look;
        rates.push_back(*progress.BytesPerSecond);
        // One look beyond the window makes sure that the sample from before the jump has dropped
        // out; from then on the measured rate has to match the line within 1%, without help from
        // the cap.
        if (look * 300 > TProgressTracker::RateWindowMs + 300) {
            EXPECT_NEAR(*progress.BytesPerSecond, LineRate, LineRate * 0.01) << "the window has let the start go";
        }
        ASSERT_TRUE(progress.SecondsLeft);
        // The time left must follow from the rate that is shown, the capped one, so that the two
        // figures on the line agree with each other.
        EXPECT_NEAR(*progress.SecondsLeft, (total - sent) / *progress.BytesPerSecond, 0.01);
    }
    ASSERT_FALSE(rates.empty());
    EXPECT_DOUBLE_EQ(rates.front(), LineRate) << "the buffered start is capped at the line's rate";
}

// As measured on a pseudo-terminal at 115200 baud: five steps of 3850 bytes taken at once every
// 1.7 s, then a write that blocks while the line drains them. The rate shown stays close to the
// line's whatever the moment in the stair.
TEST(ProgressTrackerTest, WritesInBurstsStillShowTheLinesRate) {
    TProgressTracker tracker;
    int64_t sent = 0;
    int32_t now = 0;
    std::vector<double> rates;
    for (int stair = 0; stair < 20; ++stair) {
        for (int step = 0; step < 5; ++step) {
            // One stair takes 1600 + 4 * 20 = 1680 ms and brings 5 * 3850 = 19250 bytes, about
            // 11458 a second and so just below the line's 11520.
            now += step == 0 ? 1600 : 20;
            sent += 3850;
            const TProgress progress = tracker.Update(TRunKind::Firmware, 1, TTransfer{sent, 1629331}, now, LineRate);
            // Samples count once a full window lies behind them. A missing rate is recorded as 0,
            // which then fails the comparison below.
            if (now > TProgressTracker::RateWindowMs) rates.push_back(progress.BytesPerSecond.value_or(0));
        }
    }
    const double trueRate = 5 * 3850 / 1.68;
    for (double rate : rates) EXPECT_NEAR(rate, trueRate, trueRate * 0.06);
}

TEST(ProgressTrackerTest, AStalledLineShowsAFallingRate) {
    TProgressTracker tracker;
    for (int32_t now = 0; now <= 3000; now += 500)
        tracker.Update(TRunKind::Firmware, 1, TTransfer{now * 5, 1000000}, now, LineRate);  // 5000 B/s
    // The same 15000 bytes as at 3000 ms, reported three seconds later. The update without new
    // bytes must still add a sample; otherwise the old 5000 bytes a second would stay on the
    // screen.
    const TProgress stalled = tracker.Update(TRunKind::Firmware, 1, TTransfer{15000, 1000000}, 6000, LineRate);
    ASSERT_TRUE(stalled.BytesPerSecond);
    EXPECT_LT(*stalled.BytesPerSecond, 5000.0 * 0.8) << "no bytes for 3 s count into the trend";
}

TEST(ProgressTrackerTest, ANewRunStartsItsOwnMeasurement) {
    TProgressTracker tracker;
    for (int32_t now = 0; now <= 3000; now += 500)
        tracker.Update(TRunKind::Firmware, 50, TTransfer{now * 5, 1000000}, now, LineRate);
    // The tracker outlives a run, so a changed run has to discard the old samples. Otherwise the
    // fall from 15000 sent bytes to 0 would enter the new run's rate. Without a rate there is no
    // time left either.
    const TProgress reset = tracker.Update(TRunKind::SettingsReset, 0, TTransfer{0, 188409}, 3500, LineRate);
    EXPECT_EQ(reset.Run, TRunKind::SettingsReset);
    EXPECT_FALSE(reset.BytesPerSecond);
    EXPECT_FALSE(reset.SecondsLeft);
}

TEST(ProgressTrackerTest, TheWaitsTimeLeftComesFromTheRiseOfThePercentageAndCountsDown) {
    TProgressTracker tracker;
    tracker.Update(TRunKind::Restart, 0, std::nullopt, 0, LineRate);
    // 10% in 2.5 s means 25 s for the whole, so 22.5 s are left.
    TProgress progress = tracker.Update(TRunKind::Restart, 10, std::nullopt, 2500, LineRate);
    ASSERT_TRUE(progress.SecondsLeft);
    EXPECT_DOUBLE_EQ(*progress.SecondsLeft, 22.5);
    // Estimating anew would take 10% in 4.5 s and jump up to 40.5 s. The tracker instead subtracts
    // the two seconds that passed since the percentage last rose: 22.5 - 2 = 20.5.
    progress = tracker.Update(TRunKind::Restart, 10, std::nullopt, 4500, LineRate);
    ASSERT_TRUE(progress.SecondsLeft);
    EXPECT_DOUBLE_EQ(*progress.SecondsLeft, 20.5) << "the same percentage later counts down instead of estimating anew";
}

TEST(TextWrapTest, BreaksAtBlanksWithinTheWidth) {
    // "three four" would take 10 columns, one more than allowed, so it is split.
    EXPECT_EQ(WrapWords("one two three four", 9), (std::vector<std::string>{"one two", "three", "four"}));
    // The double blank at the break disappears, and a word longer than the width stays whole on a
    // line of its own.
    EXPECT_EQ(WrapWords("a  verylongword b", 5), (std::vector<std::string>{"a", "verylongword", "b"}));
    // An empty text gives one empty line, not an empty list, so printing it still produces a line.
    EXPECT_EQ(WrapWords("", 10), (std::vector<std::string>{""}));
    EXPECT_EQ(WrapText("trailing blank ", 40), "trailing blank");
}

class StatusDisplayTest : public ::testing::Test {
protected:
    // The display writes through a callback that appends to out, so a test sees the exact
    // characters, carriage returns included. The callback refers to the fixture, and displays made
    // in one test share the same out.
    TStatusDisplay Make(TStatusDisplay::TMode mode, int columns = 80) {
        return TStatusDisplay(
            mode, [this](const std::string& text) { out += text; }, columns);
    }
    // What the live line shows now.
    std::string Live() const { return out.substr(out.rfind('\r') + 1); }
    // Redraw limits are measured on this virtual clock, which stands still until a test advances
    // it. Two calls without an Advance between them fall within the same redraw interval.
    TVirtualHostScope host;
    std::string out;
};

TEST_F(StatusDisplayTest, OffATerminalProgressIsAPlainLineAtEachTenth) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Plain);
    display.Line("Uploading firmware...");
    display.Status("Waiting for '+' (1 second)");
    display.BootWait(1, 60);
    // Steps of 3 skip most round values, so a line appears at the first percentage inside a new
    // tenth: 12, 21, 30, 42 and so on. 99 lies in the same tenth as 90 and prints nothing; 100
    // comes from the call after the loop.
    for (int percent = 0; percent <= 100; percent += 3) display.Progress({TRunKind::Restart, percent, {}, {}, {}});
    display.Progress({TRunKind::Restart, 100, {}, {}, {}});
    EXPECT_EQ(out,
              "Uploading firmware...\nrestarting   0%\nrestarting  12%\nrestarting  21%\nrestarting  30%\n"
              "restarting  42%\nrestarting  51%\nrestarting  60%\nrestarting  72%\nrestarting  81%\nrestarting  90%\n"
              "restarting 100%\n");
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST_F(StatusDisplayTest, APercentageThatFallsOrAnotherRunStartsANewProgress) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Plain);
    // 100 followed by 0 is a fall and prints again, while 5 stays in the tenth of 0 and does not.
    // The settings reset prints its 5 at once because it is another run.
    display.Progress({TRunKind::Firmware, 100, {}, {}, {}});
    display.Progress({TRunKind::Firmware, 0, {}, {}, {}});
    display.Progress({TRunKind::Firmware, 5, {}, {}, {}});
    display.Progress({TRunKind::SettingsReset, 5, {}, {}, {}});
    EXPECT_EQ(out, "firmware 100%\nfirmware   0%\nsettings reset   5%\n");
}

TEST_F(StatusDisplayTest, QuietShowsErrorsOnly) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Quiet);
    display.Line("Uploading firmware...");
    display.Notice("The receiver could not be switched to 'Boot mode'");
    display.Status("Waiting for '+' (1 second)");
    display.Progress({TRunKind::Firmware, 50, {}, {}, {}});
    display.Error("kavrin-upgrade-cli: cannot open /dev/ttyS9: no such device");
    EXPECT_EQ(out, "kavrin-upgrade-cli: cannot open /dev/ttyS9: no such device\n");
}

TEST_F(StatusDisplayTest, OnATerminalTheLiveLineIsRedrawnInPlace) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Status("Waiting for '+' (12 seconds)");
    EXPECT_EQ(out, "\rWaiting for '+' (12 seconds)");
    out.clear();
    // A full interval has to pass, or the next status would be held back. The first text has 28
    // characters and "Flushing" 8, so 20 blanks cover the rest, and the text is drawn once more to
    // leave the cursor right behind it.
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
    // "two" was held back but remembered. A lasting line first blanks the three characters of
    // "one", prints itself with a line end and then draws the newest status below, without waiting
    // for the interval.
    display.Line("Flashing firmware...");
    EXPECT_EQ(out, "\r   \rFlashing firmware...\n\rtwo") << "the live line steps aside and comes back";
}

TEST_F(StatusDisplayTest, TheBootWaitIsShownInPlainWordsWithItsLimit) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    // While this wait is on, status texts do not reach the live line, even after the interval has
    // passed; the second Status call below checks that. Action ends the wait.
    display.BootWait(35, 60);
    display.Status("Waiting for '+' (35 seconds)");
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Status("Waiting for '+' (35 seconds)");
    EXPECT_EQ(Live(), "waiting for the bootloader: 35 s of 60") << "the polls' own counter does not replace it";
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Action("Uploading firmware...");
    EXPECT_EQ(Live(), "Uploading firmware...") << "the wait ends with the next action";
}

// A wait for the bootloader says what it waits for, the last status line heard, how long ago and
// the limit; on a narrow terminal the status line gives way first, then the hint.
TEST(ReplyWaitTextTest, SaysWhatTheRunWaitsForAndFitsTheTerminal) {
    const char* const failed = "-Verifying Flash ROM...FAILED";
    // Going down the widths shows what is given up and in which order. At 100 columns the Ctrl-C
    // hint goes, at 79 the words "last status" and "for the next", at 60 the quoted status is
    // shortened to exactly fit, and at 40 it is down to 12 characters and the end of the whole
    // text is cut. Shortened parts end in three dots. The escape character in "-Erasing" becomes a
    // blank, and an empty status selects the wording with the command that was sent.
    const struct {
        TUploadAwait Awaited;
        const char* LastStatus;
        int Seconds;
        size_t Columns;
        const char* Text;
    } cases[] = {
        {TUploadAwait::FlashStatus, failed, 42, 120,
         "flashing: last status \"-Verifying Flash ROM...FAILED\" 0:42 ago; waiting up to 50:00 for the next "
         "(Ctrl-C stops)"},
        {TUploadAwait::FlashStatus, failed, 42, 100,
         "flashing: last status \"-Verifying Flash ROM...FAILED\" 0:42 ago; waiting up to 50:00 for the next"},
        {TUploadAwait::FlashStatus, failed, 42, 79,
         "flashing: \"-Verifying Flash ROM...FAILED\" 0:42 ago; waiting up to 50:00"},
        {TUploadAwait::FlashStatus, failed, 42, 60, "flashing: \"-Verifying Flas...\" 0:42 ago; waiting up to 50:00"},
        {TUploadAwait::FlashStatus, failed, 42, 40, "flashing: \"-Verifyin...\" 0:42 ago; wa..."},
        {TUploadAwait::FlashStatus, "-Erasing\x1b[2J", 3, 120,
         "flashing: last status \"-Erasing [2J\" 0:03 ago; waiting up to 50:00 for the next (Ctrl-C stops)"},
        {TUploadAwait::FlashStatus, "", 65, 100,
         "flashing: \"W\" sent 1:05 ago; waiting up to 50:00 for the first status (Ctrl-C stops)"},
        {TUploadAwait::FlashStatus, "", 65, 79,
         "flashing: \"W\" sent 1:05 ago; waiting up to 50:00 for the first status"},
        {TUploadAwait::LineCountReset, "", 999, 79,
         "resetting the line counter: \"R\" sent 16:39 ago; waiting up to 16:40"},
        {TUploadAwait::LineCount, "", 7, 100,
         "verifying the line count: \"C\" sent 0:07 ago; waiting up to 16:40 for the answer (Ctrl-C stops)"},
        {TUploadAwait::LineCount, "", 7, 60, "verifying the line count: \"C\" sent 0:07 ago; waiting up t..."},
    };
    for (const auto& c : cases) {
        // The limit comes from the function the program offers and not from the table, so the
        // expected texts also pin its values: 50:00 is 3000 seconds for the flash status, 16:40 is
        // 1000 for the line count and its reset.
        const TReplyWait wait{c.Awaited, c.LastStatus, c.Seconds, static_cast<int>(UploadAwaitLimitSeconds(c.Awaited))};
        const std::string text = ReplyWaitLiveText(wait, c.Columns);
        EXPECT_EQ(text, c.Text) << c.Columns;
        EXPECT_LE(text.size(), c.Columns) << c.Columns;
    }
    // The notice does not mention the 42 seconds passed in: it is printed once and stays on the
    // screen, where an elapsed time would soon be out of date.
    EXPECT_EQ(ReplyWaitNotice({TUploadAwait::FlashStatus, failed, 42, 3000}),
              "Flashing: the bootloader's last status \"-Verifying Flash ROM...FAILED\"; waiting up to 50:00 for the "
              "next. An interrupt (Ctrl-C) stops the wait.");
}

TEST_F(StatusDisplayTest, AWaitForTheBootloaderHoldsTheLiveLineUntilTheNextProgress) {
    // 120 columns leave room for the long form with the hint, so nothing is shortened in the
    // comparisons below.
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live, 120);
    display.Progress({TRunKind::Firmware, 100, TTransfer{1000, 1000}, {}, {}});
    display.ReplyWait({TUploadAwait::FlashStatus, "-Verifying Flash ROM...FAILED", 0, 3000});
    // Held back but remembered: the same text appears behind the bar once the next Progress has
    // ended the wait.
    display.Status("Waiting for '-' (0 seconds)");
    EXPECT_EQ(Live(),
              "flashing: last status \"-Verifying Flash ROM...FAILED\" 0:00 ago; waiting up to 50:00 for the next "
              "(Ctrl-C stops)")
        << "the wait's own counter does not replace it";
    // The next second shows at once, whatever was drawn just before.
    display.ReplyWait({TUploadAwait::FlashStatus, "-Verifying Flash ROM...FAILED", 1, 3000});
    EXPECT_EQ(Live(),
              "flashing: last status \"-Verifying Flash ROM...FAILED\" 0:01 ago; waiting up to 50:00 for the next "
              "(Ctrl-C stops)");
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Progress({TRunKind::Firmware, 100, TTransfer{1000, 1000}, {}, {}});
    EXPECT_EQ(Live(), "firmware [####################] 100%  Waiting for '-' (0 seconds)");
    TStatusDisplay plain = Make(TStatusDisplay::TMode::Plain);
    out.clear();
    // This display writes to the same out, which is why it was cleared just before.
    plain.ReplyWait({TUploadAwait::LineCount, "", 5, 1000});
    EXPECT_EQ(out, "") << "off a terminal the notice says it once";
}

// While the image goes out the status line only counts lines (with a percentage of its own), so
// the live line shows the progress alone; once the image is out it says what the run waits for.
TEST_F(StatusDisplayTest, TheLiveLineShowsOnePercentage) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    // 18% of 20 cells is 3.6, and the bar shows 3: cells are rounded down, so a cell fills when
    // its share is complete.
    display.Progress(Upload(18, 300000, 1629331, 11520, 120));
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Status("3900 lines uploaded (18%)");
    EXPECT_EQ(Live(), "firmware [###-----------------]  18%  300/1629 kB  11.5 kB/s  2:00 left");
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    // At 100% with neither rate nor time left, the place behind the percentage is free, and the
    // next status text is shown there.
    display.Progress(Upload(100, 1629331, 1629331, {}, {}));
    VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
    display.Status("Waiting for '-' (12 seconds)");
    EXPECT_EQ(Live(), "firmware [####################] 100%  Waiting for '-' (12 seconds)");
}

TEST_F(StatusDisplayTest, TheLiveLineFitsTheTerminalAndShowsNoControlCharacters) {
    for (int columns : {80, 60, 40, 24}) {
        out.clear();
        TStatusDisplay display = Make(TStatusDisplay::TMode::Live, columns);
        display.Progress(Upload(100, 188409, 188409, {}, {}, TRunKind::SettingsReset));
        VirtualHost().Advance(TStatusDisplay::RedrawIntervalMs);
        display.Status("Status: -\x1b[2Jwiped\x7f and a long reply that goes on and on and on and on and on");
        // Strictly less than the width: the last column stays free, because a character in it
        // could make the terminal wrap and the next carriage return would then redraw the wrong
        // line.
        EXPECT_LT(Live().size(), static_cast<size_t>(columns)) << columns << ": " << Live();
        EXPECT_EQ(Live().find('\x1b'), std::string::npos) << columns;
        // rfind with position 0 looks at the start alone, so this checks that the live line begins
        // with the run's name.
        EXPECT_EQ(Live().rfind("settings reset ", 0), 0u) << columns << ": " << Live();
        EXPECT_NE(Live().find("100%"), std::string::npos) << columns << ": " << Live();
    }
    // At 200 columns nothing is cut, so the exact result can be compared: the escape and delete
    // characters each become one blank, and the harmless rest of the sequence stays as text.
    TStatusDisplay wide = Make(TStatusDisplay::TMode::Live, 200);
    out.clear();
    wide.Status("Status: -\x1b[2Jwiped\x7f");
    EXPECT_EQ(out, "\rStatus: - [2Jwiped ");
}

TEST_F(StatusDisplayTest, NoticesAreWrappedToTheTerminalOnlyOnATerminal) {
    const std::string advice =
        "The receiver could not be switched to 'Boot mode' using the serial link. Please switch off the "
        "receiver, wait approximately 5 seconds, and switch it back on. 'Boot mode' should then be established.";
    // The first wrapped line has 49 characters, so it stays within the 50 columns without touching
    // the last one.
    TStatusDisplay narrow = Make(TStatusDisplay::TMode::Live, 50);
    narrow.Notice(advice);
    EXPECT_EQ(out,
              "The receiver could not be switched to 'Boot mode'\nusing the serial link. Please switch off the\n"
              "receiver, wait approximately 5 seconds, and\nswitch it back on. 'Boot mode' should then be\n"
              "established.\n");
    out.clear();
    // The width is given here too, to show that plain mode ignores it.
    TStatusDisplay plain = Make(TStatusDisplay::TMode::Plain, 50);
    plain.Notice(advice);
    EXPECT_EQ(out, advice + "\n") << "off a terminal a script sees one line";
}

TEST_F(StatusDisplayTest, ActionTextsAlsoStayOnTheLiveLine) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    // The text is written twice: once as a lasting line and once as the live line below it, where
    // it remains until something replaces it.
    display.Action("Erasing, Restarting and Reconfiguring...");
    EXPECT_EQ(out, "Erasing, Restarting and Reconfiguring...\n\rErasing, Restarting and Reconfiguring...");
}

TEST_F(StatusDisplayTest, ClearingTakesTheLiveLineAwayAndFinishingForGood) {
    TStatusDisplay display = Make(TStatusDisplay::TMode::Live);
    display.Status("abc");
    display.ClearLive();
    // Nothing is on the live line any more, so the second call writes nothing.
    display.ClearLive();
    EXPECT_EQ(out, "\rabc\r   \r");
    out.clear();
    // Drawn at once although the clock has not moved and the text is the same as before: clearing
    // also resets what counts as shown.
    display.Status("abc");
    // Unlike ClearLive, this also forgets the status text, so the line printed next is not
    // followed by a redraw of "abc".
    display.Finish();
    display.Line("Upgrade complete: firmware flashed, receiver restarted");
    EXPECT_EQ(out, "\rabc\r   \rUpgrade complete: firmware flashed, receiver restarted\n")
        << "no live line after the result";
}

}  // namespace
