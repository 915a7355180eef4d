/*
 * Checks line handling without a simulator process or a terminal: how bytes are cut into lines,
 * which line settings a 9600 baud receiver understands, and when bytes have crossed at a given
 * rate. Times are passed in as plain seconds, so the pacer's results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineAssembler.h"
#include "LinePacer.h"
#include "LineSettings.h"

namespace kavrin::sim {
namespace {

// Feeds the input in one piece as understood bytes. An overlong line gets a '!' in front, so that
// a plain list of texts can show it.
std::vector<std::string> Lines(const std::string& input, size_t cap = 64) {
    LineAssembler assembler(cap);
    std::vector<AssembledLine> out;
    assembler.Feed(reinterpret_cast<const uint8_t*>(input.data()), input.size(), true, out);
    std::vector<std::string> texts;
    for (const AssembledLine& line : out) texts.push_back((line.overlong ? "!" : "") + line.text);
    return texts;
}

struct SplitCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

class LineSplit : public ::testing::TestWithParam<SplitCase> {};

// An LF right after a CR belongs to the same line end, but a CR after an LF ends a further, empty
// line. Text without a line end, like the S in MixedEnds, is not reported.
TEST_P(LineSplit, EndsLinesAtCrLfCrOrLf) { EXPECT_EQ(Lines(GetParam().input), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, LineSplit,
    ::testing::Values(SplitCase{"MixedEnds", "R\r\nC\rW\nS", {"R", "C", "W"}},
                      SplitCase{"ResetBurst", "\r\rRESET\rRESET\r", {"", "", "RESET", "RESET"}},
                      SplitCase{"LfThenCr", "A\n\rB\r\n\r\n", {"A", "", "B", ""}},
                      // Overlong: reported once, the rest up to the line end dropped.
                      SplitCase{"Overlong", std::string(70, 'x') + "\rOK\r", {"!" + std::string(64, 'x'), "OK"}}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

TEST(LineAssembler, NoiseSpoilsOnlyTheLineItLandsIn) {
    LineAssembler assembler;
    std::vector<AssembledLine> out;
    const std::string noise = "\rRESET\r";
    const std::string clean = "RESET\rRESET\r";
    assembler.Feed(reinterpret_cast<const uint8_t*>(noise.data()), noise.size(), false, out);
    assembler.Feed(reinterpret_cast<const uint8_t*>(clean.data()), clean.size(), true, out);
    // Fed as not understood, the noise ends no line even at its CRs, or there would be four lines
    // here. It runs on into the first clean RESET, which is garbled, and the next line starts
    // afresh.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].garbled);
    EXPECT_FALSE(out[1].garbled);
    EXPECT_EQ(out[1].text, "RESET");
}

struct FrameCase {
    LineSettings line;
    bool understood;
};

class FrameMatch : public ::testing::TestWithParam<FrameCase> {};

// A rate about 1% off (9700) and a second stop bit still pass; half the rate, 7 data bits, even
// parity and a rate of 0 do not.
TEST_P(FrameMatch, UartAt9600) {
    EXPECT_EQ(Understands(9600, GetParam().line), GetParam().understood)
        << GetParam().line.baud << " " << GetParam().line.Frame();
}

std::string FrameName(const ::testing::TestParamInfo<FrameCase>& param) {
    return "Baud" + std::to_string(param.param.line.baud) + "_" + param.param.line.Frame();
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameMatch,
                         ::testing::Values(FrameCase{{9600, 8, 'N', 1}, true}, FrameCase{{9600, 8, 'N', 2}, true},
                                           FrameCase{{9700, 8, 'N', 1}, true}, FrameCase{{4800, 8, 'N', 1}, false},
                                           FrameCase{{115200, 8, 'N', 1}, false}, FrameCase{{9600, 7, 'N', 1}, false},
                                           FrameCase{{9600, 8, 'E', 1}, false}, FrameCase{{0, 8, 'N', 1}, false}),
                         FrameName);

TEST(LinePacer, BytesCrossOneAfterAnotherAtTheLineRate) {
    LinePacer pacer;
    const double byteTime = ByteSeconds(10000, 10);  // 1 ms a byte
    EXPECT_EQ(pacer.Crossed(0.0005, 0.0, byteTime), 0u);
    EXPECT_EQ(pacer.Crossed(0.0045, 0.0, byteTime), 4u);
    // Four bytes have used the line up to 4 ms, so the fifth is across at 5 ms, even if it was
    // queued at 1 ms.
    pacer.Passed(4, 0.0, byteTime);
    EXPECT_DOUBLE_EQ(pacer.NextCrossing(0.0, byteTime), 0.005);
    // Bytes queued behind the first ones wait for them.
    EXPECT_EQ(pacer.Crossed(0.0055, 0.001, byteTime), 1u);
    // After an idle line, a new chunk starts from when it was queued.
    EXPECT_EQ(pacer.Crossed(1.0005, 1.0, byteTime), 0u);
    // 3.1 ms after the queue time holds three whole bytes; the one still under way is not counted.
    EXPECT_EQ(pacer.Crossed(1.0031, 1.0, byteTime), 3u);
}

}  // namespace
}  // namespace kavrin::sim
