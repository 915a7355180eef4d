// --probe's report: one line per rate in plain words, and whether anything was heard at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/LineProbeCommand.h"

namespace {

// Builds what was heard at one rate. A first line implies that lines were heard, so the count is 3
// with one and 0 without; the number itself is just a value above zero.
TLineHeard Heard(TLineHeardKind kind, uint32_t bytes, const std::string& firstLine = "") {
    TLineHeard heard;
    heard.Kind = kind;
    heard.Bytes = bytes;
    heard.Lines = firstLine.empty() ? 0 : 3;
    heard.FirstLine = firstLine;
    return heard;
}

TEST(LineProbeCommandTest, EachRateGetsItsLineInTheDiagnosisWords) {
    // A negative rate marks one the port could not be set to. The report shows it without the
    // sign, so -400000 is printed as 400000, with words of its own in place of what was heard.
    const std::vector<TProbeResult> results = {
        {4800, Heard(TLineHeardKind::BytesWithoutLines, 40)},
        {9600, Heard(TLineHeardKind::OtherLines, 120, "$GPZDA,120000.00,17,12,2026,00,00*6A")},
        {115200, Heard(TLineHeardKind::Nothing, 0)},
        {-400000, Heard(TLineHeardKind::Nothing, 0)},
    };
    // The rates are aligned to the right in seven columns: three spaces before 4800, one before
    // 115200. The descriptions come from DescribeProbedLine itself, so this checks the layout and
    // leaves the wording to that function.
    EXPECT_EQ(ProbeReportText(results), "   4800 baud: " + DescribeProbedLine(results[0].Heard) + "\n" +
                                            "   9600 baud: " + DescribeProbedLine(results[1].Heard) + "\n" +
                                            " 115200 baud: " + DescribeProbedLine(results[2].Heard) + "\n" +
                                            " 400000 baud: not a rate this port can be set to\n");
    // Nothing was sent, so the words speak of no reset.
    EXPECT_NE(ProbeReportText(results).find("so the receiver runs its application\n"), std::string::npos)
        << ProbeReportText(results);
    EXPECT_EQ(ProbeReportText(results).find("reset"), std::string::npos) << ProbeReportText(results);
}

TEST(LineProbeCommandTest, ThePollsAnswerHasALineOfItsOwn) {
    // The third value marks what was heard after a "?" was sent at that rate. The line then says
    // so, which keeps it apart from plain listening at the same rate.
    const TProbeResult greeting = {115200, Heard(TLineHeardKind::Greeting, 20), true};
    const TProbeResult nothing = {115200, Heard(TLineHeardKind::Nothing, 0), true};
    EXPECT_EQ(ProbeReportText({greeting}),
              " 115200 baud after one \"?\": a receiver waiting in its bootloader answered\n");
    EXPECT_EQ(ProbeReportText({nothing}),
              " 115200 baud after one \"?\": nothing at all: check the cable, power and port\n");
    EXPECT_TRUE(AnythingHeard({nothing, greeting}));
}

TEST(LineProbeCommandTest, AnythingAtAnyRateCountsAsHeard) {
    const TProbeResult silent = {9600, Heard(TLineHeardKind::Nothing, 0)};
    const TProbeResult noise = {4800, Heard(TLineHeardKind::BytesWithoutLines, 3)};
    // No results at all count as nothing heard.
    EXPECT_FALSE(AnythingHeard({}));
    // A rate that could not be set adds nothing either.
    EXPECT_FALSE(AnythingHeard({silent, {-400000, Heard(TLineHeardKind::Nothing, 0)}}));
    // Three bytes that form no line are enough, even after a silent rate.
    EXPECT_TRUE(AnythingHeard({silent, noise}));
}

}  // namespace
