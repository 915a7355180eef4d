/*
 * Checks how one line of an Intel HEX file is classified and decoded. A table pairs lines with the
 * error expected for each, one further test reads the fields of a valid record, and the last feeds
 * in random lines whose result is ignored. That last test can fail only by crashing or by a
 * sanitizer report.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "RecordCheck.h"

namespace kavrin::sim {
namespace {

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct RecordCase {
    const char* name;
    const char* line;
    RecordError expected;
};

class RecordCheckCase : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordCheckCase, ClassifiesLine) {
    const std::string line = GetParam().line;
    EXPECT_EQ(CheckRecordLine(line.data(), line.size()).error, GetParam().expected) << "line: " << line;
}

// Some lines break more than one rule and so pin down the order of the checks. TooShort has 9
// digits, an odd number, yet counts as too short; TrailingSpace fails on its length before the
// space is seen as a bad digit. UnknownType has a correct checksum (06 + FA = 0x100), which leaves
// only its type to object to.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecordCheckCase,
    ::testing::Values(
        RecordCase{"Data", ":10010000214601360121470136007EFE09D2190140", RecordError::None},
        RecordCase{"LowercaseData", ":10010000214601360121470136007efe09d2190140", RecordError::None},
        RecordCase{"EndOfFile", ":00000001FF", RecordError::None},
        RecordCase{"ExtendedLinearAddress", ":020000040800F2", RecordError::None},
        RecordCase{"NoColon", "10010000214601360121470136007EFE09D2190140", RecordError::MissingColon},
        RecordCase{"Empty", "", RecordError::MissingColon}, RecordCase{"TooShort", ":0000001FF", RecordError::TooShort},
        RecordCase{"OddLength", ":00000001FF0", RecordError::OddLength},
        RecordCase{"BadHexDigit", ":10010000214601360121470136007EFE09D21901G0", RecordError::BadHexDigit},
        RecordCase{"TrailingSpace", ":00000001FF ", RecordError::OddLength},
        RecordCase{"CountTooBig", ":11010000214601360121470136007EFE09D2190140", RecordError::LengthMismatch},
        RecordCase{"BadChecksum", ":10010000214601360121470136007EFE09D2190141", RecordError::BadChecksum},
        RecordCase{"UnknownType", ":00000006FA", RecordError::UnknownType},
        RecordCase{"AddressRecordTooLong", ":0300000408000BE6", RecordError::BadTypeLength},
        RecordCase{"EndOfFileWithData", ":01000001AA54", RecordError::BadTypeLength}),
    [](const ::testing::TestParamInfo<RecordCase>& param) { return std::string(param.param.name); });

TEST(RecordCheck, DecodesFields) {
    const std::string line = ":0300300002337A1E";
    const RecordCheckResult record = CheckRecordLine(line.data(), line.size());
    ASSERT_TRUE(record.Ok());
    EXPECT_EQ(record.type, Data);
    EXPECT_EQ(record.address, 0x0030);
    ASSERT_EQ(record.count, 3);
    EXPECT_EQ(record.data[0], 0x02);
    EXPECT_EQ(record.data[1], 0x33);
    EXPECT_EQ(record.data[2], 0x7A);
}

// Arbitrary bytes, mostly near-records, must only ever be classified (the
// sanitizer build turns any out-of-bounds access into a failure).
TEST(RecordCheck, SurvivesArbitraryInput) {
    std::mt19937 random(12345);
    const std::string alphabet = ":0123456789ABCDEFabcdefG \r\n\x80";
    for (int round = 0; round < 3000; ++round) {
        std::string line(random() % 600, '\0');
        for (char& c : line) {
            c = (random() % 4 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        // Half of the lines get a colon, since without it they would mostly stop at the first
        // check.
        if (!line.empty() && random() % 2 == 0) line[0] = ':';
        (void)CheckRecordLine(line.data(), line.size());
    }
}

}  // namespace
}  // namespace kavrin::sim
