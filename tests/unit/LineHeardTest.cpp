// What the line carried: the bytes heard sorted into nothing, noise, other lines and the greeting,
// and the plain words that say it, with the quoted line made safe for a terminal.
#include <gtest/gtest.h>

#include <string>

#include "procedures/LineHeard.h"
#include "tests/support/ReceiverLines.h"

namespace {

// One byte stream and the record it must produce. `Lines` counts greetings too, while `FirstLine`
// holds the first line that is not a greeting, so a lone greeting gives one line and an empty
// text.
struct HeardCase {
    const char* Name;
    std::string Bytes;
    TLineHeardKind Kind;
    uint32_t Lines;
    std::string FirstLine;
    // The length before cutting: a line of 300 bytes keeps 80 in `FirstLine` and 300 here.
    uint32_t FirstLineLength;
};

class LineListenerTest : public ::testing::TestWithParam<HeardCase> {};

TEST_P(LineListenerTest, SortsTheBytesHeard) {
    const HeardCase& c = GetParam();
    TLineHeard heard;
    // The listener fills the caller's record through the reference, so `heard` can be read
    // directly after the call.
    TLineListener listener(heard);
    listener.Heard(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size());
    EXPECT_EQ(heard.Kind, c.Kind);
    // Every byte counts here, line ends and noise included, whatever the lines were sorted into.
    EXPECT_EQ(heard.Bytes, c.Bytes.size());
    EXPECT_EQ(heard.Lines, c.Lines);
    EXPECT_EQ(heard.FirstLine, c.FirstLine);
    EXPECT_EQ(heard.FirstLineLength, c.FirstLineLength);
}

// A line needs three quarters printable bytes: 3 of 4 passes, 2 of 3 is noise. The greeting test
// ignores that share, since "+KAVRIN" with four control bytes has 7 of 11 printable and still
// counts, while the 10-byte "+KAVRIN-B3" is just another line. Empty lines and a line without its
// end count as none. Literals are split after \x01 because a following B or C would be read as
// part of the hex number.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineListenerTest,
    ::testing::Values(HeardCase{"Silence", "", TLineHeardKind::Nothing, 0, "", 0},
                      HeardCase{"OnlyLineEnds", "\r\n\r\n", TLineHeardKind::BytesWithoutLines, 0, "", 0},
                      HeardCase{"LineWithoutEnd", "$GPZDA,1200", TLineHeardKind::BytesWithoutLines, 0, "", 0},
                      // What a sender at another rate looks like: unprintable bytes, the line ends kept.
                      HeardCase{"NoiseWithLineEnds", "\xC1\xB2\xA3\xE4\x85\r\n\xF0\x80\r\n",
                                TLineHeardKind::BytesWithoutLines, 0, "", 0},
                      HeardCase{"ThreeQuartersPrintableIsText",
                                "AB\x01"
                                "C\r",
                                TLineHeardKind::OtherLines, 1,
                                "AB\x01"
                                "C",
                                4},
                      HeardCase{"LessIsNoise",
                                "A\x01"
                                "B\r",
                                TLineHeardKind::BytesWithoutLines, 0, "", 0},
                      HeardCase{"NmeaSentences", ZdaSentence + "\r\n" + ZdaSentence + "\r\n",
                                TLineHeardKind::OtherLines, 2, ZdaSentence, 36},
                      HeardCase{"Greeting", "+KAVRIN BOOT 3.1\r\n", TLineHeardKind::Greeting, 1, "", 0},
                      HeardCase{"ChatterThenGreeting", ZdaSentence + "\r\n+KAVRIN BOOT 3.1\r\n",
                                TLineHeardKind::Greeting, 2, ZdaSentence, 36},
                      HeardCase{"GreetingThenChatter", "+KAVRIN BOOT 3.1\r\n" + ZdaSentence + "\r\n",
                                TLineHeardKind::Greeting, 2, ZdaSentence, 36},
                      HeardCase{"ShortGreetingIsAnOtherLine", "+KAVRIN-B3\r\n", TLineHeardKind::OtherLines, 1,
                                "+KAVRIN-B3", 10},
                      HeardCase{"GreetingWithControlsCountsAsTheBootModeTestDoes", "+KAVRIN\x01\x02\x03\x04\r",
                                TLineHeardKind::Greeting, 1, "", 0},
                      HeardCase{"LongLineKeepsEightyBytesAndItsLength", std::string(300, 'K') + "\n",
                                TLineHeardKind::OtherLines, 1, std::string(80, 'K'), 300}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(LineListener, ALineBegunBeforeTheRecordWasClearedIsNotContinued) {
    TLineHeard heard;
    TLineListener listener(heard);
    const std::string before = "$GPZ";
    listener.Heard(reinterpret_cast<const uint8_t*>(before.data()), before.size());
    // Clears the record without telling the listener, which must still drop the "$GPZ" it had
    // begun. If it carried on, the first line would be "$GPZDA,1".
    heard = TLineHeard();
    const std::string after = "DA,1\r";
    listener.Heard(reinterpret_cast<const uint8_t*>(after.data()), after.size());
    EXPECT_EQ(heard.FirstLine, "DA,1");
    // Four characters and the CR that came after the clearing; the four bytes from before are not
    // counted.
    EXPECT_EQ(heard.Bytes, 5u);
}

// Builds a record directly, without a listener. A `firstLineLength` of 0 means the line was not
// cut, so only cut lines need to pass one.
TLineHeard Heard(TLineHeardKind kind, uint32_t bytes, uint32_t lines, std::string firstLine = "",
                 uint32_t firstLineLength = 0) {
    TLineHeard heard;
    heard.Kind = kind;
    heard.Bytes = bytes;
    heard.Lines = lines;
    heard.FirstLine = std::move(firstLine);
    // Takes the size from the record, because the parameter has just been moved from.
    heard.FirstLineLength = firstLineLength == 0 ? static_cast<uint32_t>(heard.FirstLine.size()) : firstLineLength;
    return heard;
}

// The cases cover singular and plural wording and the limits of the NMEA verdict. "$GPZDA" and
// "!AIVDM" earn it, but the short "$GP" and the lower-case "$gpzda" do not. The byte counts fit
// real traffic: 60 sentences of 36 bytes with CR LF make 60 x 38 = 2280.
TEST(DescribeLineHeard, SaysWhatTheLineCarriedAndWhatToDo) {
    const struct {
        TLineHeard Heard;
        std::string Text;
    } cases[] = {
        {Heard(TLineHeardKind::Nothing, 0, 0), "nothing at all: check the cable, power and port"},
        {Heard(TLineHeardKind::BytesWithoutLines, 1, 0), "1 byte that formed no line: another rate, or noise"},
        {Heard(TLineHeardKind::BytesWithoutLines, 1234, 0), "1234 bytes that formed no lines: another rate, or noise"},
        {Heard(TLineHeardKind::OtherLines, 12, 1, "+KAVRIN-B3"),
         "1 line that was not the bootloader's greeting: \"+KAVRIN-B3\""},
        {Heard(TLineHeardKind::OtherLines, 2280, 60, ZdaSentence),
         "60 lines that were not the bootloader's greeting, the first \"" + ZdaSentence +
             "\": NMEA sentences, so the receiver runs its application and did not take the reset"},
        {Heard(TLineHeardKind::OtherLines, 9, 1, "!AIVDM,1"),
         "1 line that was not the bootloader's greeting: \"!AIVDM,1\": NMEA sentences, so the receiver runs its "
         "application and did not take the reset"},
        {Heard(TLineHeardKind::OtherLines, 9, 1, "$GP,1"), "1 line that was not the bootloader's greeting: \"$GP,1\""},
        {Heard(TLineHeardKind::OtherLines, 9, 1, "$gpzda,1"),
         "1 line that was not the bootloader's greeting: \"$gpzda,1\""},
        {Heard(TLineHeardKind::Greeting, 18, 1), "the bootloader's greeting"},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeLineHeard(c.Heard), c.Text);
}

// A probe's description ends at the running application and leaves out the reset. For silence both
// functions must give the same words.
TEST(DescribeProbedLine, NmeaMeansOnlyThatTheApplicationRuns) {
    const TLineHeard nmea = Heard(TLineHeardKind::OtherLines, 76, 2, ZdaSentence);
    EXPECT_EQ(DescribeProbedLine(nmea), "2 lines that were not the bootloader's greeting, the first \"" + ZdaSentence +
                                            "\": NMEA sentences, so the receiver runs its application");
    const TLineHeard silence = Heard(TLineHeardKind::Nothing, 0, 0);
    EXPECT_EQ(DescribeProbedLine(silence), DescribeLineHeard(silence));
}

TEST(DescribeLineHeard, QuotesTheLineSafelyAndBounded) {
    // Quotes and backslashes gain a backslash; other unprintable bytes, the tab included, become
    // \x and two upper-case digits. The sequence ESC [2J, which would clear a terminal, thus comes
    // out as plain text.
    const TLineHeard controls =
        Heard(TLineHeardKind::OtherLines, 9, 1, std::string("A\"B\\C\x01\x7f\xff\t\x1b[2J", 13));
    EXPECT_EQ(DescribeLineHeard(controls),
              "1 line that was not the bootloader's greeting: \"A\\\"B\\\\C\\x01\\x7F\\xFF\\x09\\x1B[2J\"");

    // The dots appear because the stated length of 300 exceeds the 80 bytes kept. They stand
    // outside the closing quote, so they cannot be mistaken for part of the line.
    const TLineHeard cut = Heard(TLineHeardKind::OtherLines, 301, 1, std::string(80, 'K'), 300);
    EXPECT_EQ(DescribeLineHeard(cut),
              "1 line that was not the bootloader's greeting: \"" + std::string(80, 'K') + "\"...");
}

// The arguments are the text, its full length and the most bytes to show. Six bytes with a limit
// of 4 are cut and get dots; exactly 4 fit and get none.
TEST(QuoteLine, ShowsAtMostTheBytesAskedFor) {
    EXPECT_EQ(QuoteLine("abcdef", 6, 4), "\"abcd\"...");
    EXPECT_EQ(QuoteLine("abcd", 4, 4), "\"abcd\"");
    EXPECT_EQ(QuoteLine("", 0, 4), "\"\"");
}

}  // namespace
