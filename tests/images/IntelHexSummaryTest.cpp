// The summary of an image that --check-file and --info print: record lines, data bytes, the
// address ranges as the extended address records place them, the start address and the CRC-32.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/IntelHexCheck.h"
#include "procedures/IntelHexSummary.h"
#include "tests/images/FileBytes.h"
#include "tests/images/HexRecord.h"

namespace {

// Small images are put together from address, segment and data records, and Summarize passes their
// text to SummarizeIntelHexImage. The parameterized test puts each image through the full check
// first, then compares the counts, the joined address ranges and the CRC-32 of the data. The
// expected CRC-32 comes from the same Crc32 function, so the test that ties that function to a
// known value carries the others. Further tests cover the start address and the committed images.
std::string Linear(unsigned upper) { return HexRecord(0, 4, {uint8_t(upper >> 8), uint8_t(upper)}); }
// The segment is multiplied by 16 to give the base, while the value given to Linear is the upper
// half of the address: Segment(0x1000) puts data at 0x10000, Linear(0x8000) at 0x80000000.
std::string Segment(unsigned segment) { return HexRecord(0, 2, {uint8_t(segment >> 8), uint8_t(segment)}); }
// A record holds only the low 16 bits of an address; higher ones need a Linear or Segment record
// before it.
std::string Data(unsigned address, std::vector<uint8_t> bytes) { return HexRecord(address, 0, bytes); }

TIntelHexSummary Summarize(const std::string& text) {
    return SummarizeIntelHexImage(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint32_t CrcOf(const std::vector<uint8_t>& bytes) { return Crc32(bytes.data(), bytes.size()); }

TEST(Crc32Test, MatchesTheStandardCheckValueAndContinues) {
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(Crc32(bytes, text.size()), 0xCBF43926u);
    // The third argument is the CRC-32 of the bytes before: "1234" and then "56789" must give the
    // same value as the whole text at once.
    EXPECT_EQ(Crc32(bytes + 4, text.size() - 4, Crc32(bytes, 4)), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Both ends of a range are included, so three bytes at 0x0100 give {0x0100, 0x0102}. DataBytes
// counts what the records carry, so a byte written twice counts twice there but once in Ranges.
struct SummaryCase {
    const char* Name;
    std::string Image;
    int32_t RecordLines;
    uint64_t DataBytes;
    std::vector<TAddressRange> Ranges;
    std::vector<uint8_t> DataInOrder;  // what the CRC-32 covers
};

class IntelHexSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(IntelHexSummaryTest, CountsPlacesAndChecksumsTheData) {
    const SummaryCase& c = GetParam();
    // One case has bare LF line ends, which the default options refuse.
    IntelHexCheckOptions lfAllowed;
    lfAllowed.AllowLfLineEnds = true;
    ASSERT_TRUE(CheckIntelHexImage(reinterpret_cast<const uint8_t*>(c.Image.data()), c.Image.size(), lfAllowed).Ok)
        << "the summary is made of checked images";
    const TIntelHexSummary summary = Summarize(c.Image);
    EXPECT_EQ(summary.RecordLines, c.RecordLines);
    EXPECT_EQ(summary.DataBytes, c.DataBytes);
    EXPECT_EQ(summary.Ranges, c.Ranges);
    EXPECT_EQ(summary.Crc32, CrcOf(c.DataInOrder));
    // No case holds a start record, so the start address must be unset, not zero.
    EXPECT_FALSE(summary.Start);
}

// In LinearPagesFollowOn two bytes at 0x1FFFE end at 0x1FFFF and the third lies at 0x20000, so the
// ranges join across the change of page. In AddressWrittenTwice the second record overwrites
// address 1: three data bytes, all three in the CRC-32, but the range is only {0, 1}. The empty
// record at 0x40 counts as a record line but makes no range.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexSummaryTest,
    ::testing::Values(
        SummaryCase{"OneRecordInLowMemory", Data(0x0100, {1, 2, 3}) + EndRecord, 2, 3, {{0x0100, 0x0102}}, {1, 2, 3}},
        SummaryCase{
            "FollowingRecordsJoin", Data(0, {1, 2}) + Data(2, {3, 4}) + EndRecord, 3, 4, {{0, 3}}, {1, 2, 3, 4}},
        SummaryCase{"LowMemoryAndAbove2GiB",
                    Data(0x10, {1}) + Linear(0x8000) + Data(0x0000, {2, 3}) + EndRecord,
                    4,
                    3,
                    {{0x10, 0x10}, {0x80000000u, 0x80000001u}},
                    {1, 2, 3}},
        SummaryCase{"LinearPagesFollowOn",
                    Linear(0x0001) + Data(0xFFFE, {1, 2}) + Linear(0x0002) + Data(0x0000, {3}) + EndRecord,
                    5,
                    3,
                    {{0x1FFFE, 0x20000}},
                    {1, 2, 3}},
        SummaryCase{"SegmentBase", Segment(0x1000) + Data(0x0004, {9}) + EndRecord, 3, 1, {{0x10004, 0x10004}}, {9}},
        // Ranges are listed in address order; the CRC-32 follows the order the image sends.
        SummaryCase{"RecordsOutOfOrder",
                    Data(0x20, {5}) + Data(0x00, {1, 2}) + Data(0x02, {3}) + EndRecord,
                    4,
                    4,
                    {{0x00, 0x02}, {0x20, 0x20}},
                    {5, 1, 2, 3}},
        SummaryCase{"AddressWrittenTwice", Data(0, {1, 2}) + Data(1, {7}) + EndRecord, 3, 3, {{0, 1}}, {1, 2, 7}},
        SummaryCase{"RecordWithoutBytesIsNoData", Data(0, {1}) + Data(0x40, {}) + EndRecord, 3, 1, {{0, 0}}, {1}},
        SummaryCase{"LfLineEnds", ":0400000001020304F2\n:00000001FF\n", 2, 4, {{0, 3}}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<SummaryCase>& tested) { return std::string(tested.param.Name); });

TEST(IntelHexSummary, TheLastStartRecordIsTheStartAddress) {
    // Both kinds of start record are present, and the later one, type 05, has to win; its four
    // bytes are one address, high byte first.
    const TIntelHexSummary linear = Summarize(Data(0, {1}) + HexRecord(0, 3, {0x12, 0x34, 0x56, 0x78}) +
                                              HexRecord(0, 5, {0x80, 0, 1, 0}) + EndRecord);
    ASSERT_TRUE(linear.Start);
    EXPECT_FALSE(linear.Start->Segmented);
    EXPECT_EQ(linear.Start->Linear, 0x80000100u);

    // The same type 03 record, now with nothing after it, is split in two: the first two bytes are
    // the segment, the last two the offset.
    const TIntelHexSummary segmented = Summarize(Data(0, {1}) + HexRecord(0, 3, {0x12, 0x34, 0x56, 0x78}) + EndRecord);
    ASSERT_TRUE(segmented.Start);
    EXPECT_TRUE(segmented.Start->Segmented);
    EXPECT_EQ(segmented.Start->Segment, 0x1234u);
    EXPECT_EQ(segmented.Start->Offset, 0x5678u);
}

// The release images: the bootloader's count and the check's agree with the summary, and the data
// lies in low memory and above 2 GiB.
TEST(IntelHexSummary, ReleaseImagesReachBothMemories) {
    for (const char* path : {KAVRIN_TEST_FIRMWARE_HEX, KAVRIN_TEST_FRAMRESET_HEX}) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        const IntelHexCheckResult check = CheckIntelHexImage(bytes.data(), bytes.size());
        ASSERT_TRUE(check.Ok) << path;
        const TIntelHexSummary summary = SummarizeIntelHexImage(bytes.data(), bytes.size());
        EXPECT_EQ(summary.RecordLines, check.RecordLines) << path;
        // front() and back() below need at least one range.
        ASSERT_FALSE(summary.Ranges.empty()) << path;
        // The ranges are in address order, so looking at the first and the last is enough to show
        // that both memories are reached.
        EXPECT_LT(summary.Ranges.front().First, 0x80000000u) << path;
        EXPECT_GE(summary.Ranges.back().First, 0x80000000u) << path;
        uint64_t covered = 0;
        for (const TAddressRange& range : summary.Ranges) covered += range.Bytes();
        // Not an equality, because an address written more than once is covered once but counted
        // in DataBytes each time.
        EXPECT_LE(covered, summary.DataBytes) << path;
        EXPECT_GT(covered, 0u) << path;
    }
}

}  // namespace
