// The full check of an Intel HEX image: what it accepts, each fault it names with its line, and
// that no input at all makes it read outside the buffer (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "procedures/IntelHexCheck.h"
#include "procedures/IntelHexRecord.h"
#include "tests/images/HexRecord.h"

namespace {

// Texts put together from a few shared records go through Check, which hands them to
// CheckIntelHexImage, and the result is compared field by field. One table holds images that must
// pass, the other images that must fail with a given line and message. The tests after the tables
// make their own input: texts at the size limit, a null buffer, and cut or altered copies of a
// sound image. The last test is about RecordTypeOfText, which reads one record's type without
// checking the rest.
constexpr auto Record = HexRecord;

// The address is fixed, so an image with two of these records writes the same addresses twice,
// which the check accepts. The length field follows the argument: 33 bytes give a well-formed
// record that only the size limit can refuse.
std::string DataRecord(size_t bytes) { return Record(0x0100, 0x00, std::vector<uint8_t>(bytes, 0x5A)); }

const std::string Upper = Record(0, 0x04, {0x80, 0x00});  // ":0200000480007A\r\n"
// The bytes before the checksum add up to 0x0E, and 0x100 - 0x0E = 0xF2. Many faulty cases below
// are this line with one thing changed.
const std::string FourByteRecord = ":0400000001020304F2\r\n";
// Strings at namespace scope are initialized in the order of their definitions, so this one has to
// stay below the strings it joins.
const std::string Image = Upper + FourByteRecord + EndRecord;

// Checked from a heap block of exactly the text's size, so a read past its end is caught.
IntelHexCheckResult Check(const std::string& text, const IntelHexCheckOptions& options = {}) {
    // An empty text gets a block of one byte while 0 is passed as its size; the null pointer has a
    // test of its own below.
    std::unique_ptr<uint8_t[]> block(new uint8_t[text.size() + (text.empty() ? 1 : 0)]);
    std::copy(text.begin(), text.end(), block.get());
    return CheckIntelHexImage(block.get(), text.size(), options);
}

IntelHexCheckOptions LfAllowed() {
    IntelHexCheckOptions options;
    options.AllowLfLineEnds = true;
    return options;
}

// The limit is inclusive: AtMost(33) lets a record of 33 bytes pass, and AtMost(16) refuses one of
// 32. Without it the limit is 32, as the case RecordOf33Bytes shows.
IntelHexCheckOptions AtMost(int dataBytes) {
    IntelHexCheckOptions options;
    options.MaxDataBytes = dataBytes;
    return options;
}

// RecordLines counts the address, start and end records as well as the data records, but not blank
// lines: Image has three records and still counts 3 with a blank line after it.
struct SoundCase {
    const char* Name;
    std::string Text;
    IntelHexCheckOptions Options;
    int32_t RecordLines;
};

class SoundImageTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundImageTest, IsAcceptedAndItsRecordLinesCounted) {
    const IntelHexCheckResult result = Check(GetParam().Text, GetParam().Options);
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.Line, 0);
    EXPECT_EQ(result.RecordLines, GetParam().RecordLines);
    EXPECT_EQ(result.Message, "");
}

// AllAddressAndStartTypes counts 6: one record each of types 02, 03, 04 and 05, one data record
// and the end record. The last case shows that blank lines after the end record may end in a bare
// LF, or in nothing, even where records need CR LF. Each name becomes part of a test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundImageTest,
    ::testing::Values(SoundCase{"OneDataRecord", FourByteRecord + EndRecord, {}, 2},
                      SoundCase{"ThreeRecords", Image, {}, 3},
                      SoundCase{"FullRecords", Upper + DataRecord(32) + DataRecord(32) + EndRecord, {}, 4},
                      SoundCase{"LowerCaseDigits", ":0400000001020304f2\r\n" + EndRecord, {}, 2},
                      SoundCase{"AllAddressAndStartTypes",
                                Record(0, 2, {0x10, 0x00}) + Record(0, 3, {0, 0, 1, 0}) + Upper +
                                    Record(0, 5, {0x80, 0, 0, 0}) + FourByteRecord + EndRecord,
                                {},
                                6},
                      SoundCase{"LfOnlyWhenAllowed", ":0400000001020304F2\n:00000001FF\n", LfAllowed(), 2},
                      SoundCase{"MixedLineEndsWhenLfAllowed", Upper + ":0400000001020304F2\n" + EndRecord, LfAllowed(),
                                3},
                      SoundCase{"LongerRecordsWhenAllowed", DataRecord(33) + EndRecord, AtMost(33), 2},
                      // Editors leave blank lines after the last one; they are not records.
                      SoundCase{"BlankLineAfterEndRecord", Image + "\r\n", {}, 3},
                      SoundCase{"BlankLinesWithoutFinalLineEnd", Image + "\n \t\r\n  ", {}, 3}),
    [](const ::testing::TestParamInfo<SoundCase>& tested) { return std::string(tested.param.Name); });

// Line counts from 1. It is 0 where the fault belongs to no single line, as with an empty image or
// one without data bytes.
struct FaultCase {
    const char* Name;
    std::string Text;
    IntelHexCheckOptions Options;
    int32_t Line;
    std::string Message;
};

class FaultyImageTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyImageTest, IsRejectedNamingTheLineAndTheFault) {
    const IntelHexCheckResult result = Check(GetParam().Text, GetParam().Options);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Line, GetParam().Line);
    // The whole text is compared, so a change to the wording in the check has to be made in the
    // table too.
    EXPECT_EQ(result.Message, GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyImageTest,
    ::testing::Values(
        FaultCase{"Empty", "", {}, 0, "image is empty"},
        FaultCase{"BadChecksum",
                  Upper + ":0400000001020304F3\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: checksum is 0xF3, expected 0xF2"},
        FaultCase{"BadHexDigit",
                  Upper + ":04000000010G0304F2\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: 'G' in column 13 is not a hex digit"},
        FaultCase{"NulByteInRecord",
                  Upper + ":04" + std::string(1, '\0') + "000000102030F2\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: byte 0x00 in column 4 is not a hex digit"},
        FaultCase{"NulByteStartingALine",
                  Upper + std::string(1, '\0') + EndRecord,
                  {},
                  2,
                  "line 2: does not start with ':' (starts with byte 0x00)"},
        FaultCase{"StrayCrInsideALine",
                  Upper + ":04000000\r01020304F2\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: byte 0x0D in column 10 is not a hex digit"},
        FaultCase{"LineWithoutColon",
                  Upper + "0400000001020304F2\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: does not start with ':' (starts with '0')"},
        FaultCase{"EmptyLine", Upper + "\r\n" + EndRecord, {}, 2, "line 2: empty line"},
        FaultCase{
            "OddLength", Upper + ":0400000001020304F\r\n" + EndRecord, {}, 2, "line 2: odd number of hex digits (17)"},
        FaultCase{"TooShort", ":000000\r\n" + EndRecord, {}, 1, "line 1: record too short: 6 hex digits, at least 10"},
        FaultCase{"LengthMismatch",
                  Upper + ":0500000001020304F1\r\n" + EndRecord,
                  {},
                  2,
                  "line 2: length field says 5 data bytes, the line holds 4"},
        FaultCase{"RecordOf33Bytes",
                  Upper + DataRecord(33) + EndRecord,
                  {},
                  2,
                  "line 2: record holds 33 data bytes, at most 32 allowed"},
        FaultCase{"RecordOverAGivenLimit", Upper + DataRecord(32) + EndRecord, AtMost(16), 2,
                  "line 2: record holds 32 data bytes, at most 16 allowed"},
        FaultCase{"UnknownRecordType", Record(0, 6, {}) + EndRecord, {}, 1, "line 1: unknown record type 0x06"},
        FaultCase{"EndRecordWithAddress", Upper + ":00000101FE\r\n", {}, 2, "line 2: end record must be :00000001FF"},
        FaultCase{"ShortAddressRecord",
                  Record(0, 4, {0x80}) + EndRecord,
                  {},
                  1,
                  "line 1: record type 0x04 must carry 2 data bytes at address 0000"},
        FaultCase{"MissingEndRecord",
                  Upper + FourByteRecord,
                  {},
                  2,
                  "line 2: the image ends without the end record :00000001FF"},
        FaultCase{"RecordAfterEndRecord", Image + FourByteRecord, {}, 4, "line 4: data after the end record"},
        FaultCase{"SecondEndRecord", Image + EndRecord, {}, 4, "line 4: data after the end record"},
        FaultCase{"RecordAfterBlankLinesAfterEndRecord",
                  Image + "\r\n\n" + FourByteRecord,
                  {},
                  6,
                  "line 6: data after the end record"},
        FaultCase{"TextAfterEndRecord", Image + " x\r\n", {}, 4, "line 4: data after the end record"},
        FaultCase{"LfOnlyWhenCrLfRequired",
                  Upper + ":0400000001020304F2\n" + EndRecord,
                  {},
                  2,
                  "line 2: line ends in LF without CR"},
        FaultCase{"NoLineEndAfterEndRecord", Upper + ":00000001FF", {}, 2, "line 2: no CR LF at the end of the image"},
        FaultCase{
            "CrWithoutLfAtTheEnd", Upper + ":00000001FF\r", {}, 2, "line 2: CR without LF at the end of the image"},
        // Well-formed, but sent they would have the receiver erase its flash and write nothing.
        FaultCase{"EndRecordOnly", EndRecord, {}, 0, NoDataMessage},
        FaultCase{"AddressRecordsOnly", Upper + Record(0, 5, {0x80, 0, 0, 0}) + EndRecord, {}, 0, NoDataMessage},
        FaultCase{"DataRecordsWithoutBytes", Upper + Record(0x0100, 0, {}) + EndRecord, {}, 0, NoDataMessage}),
    [](const ::testing::TestParamInfo<FaultCase>& tested) { return std::string(tested.param.Name); });

// The images at the upload limit are made in the test, not in the table above: every case runs in
// a process of its own, and each would otherwise build both (43 MB) before it starts.
TEST(IntelHexCheck, UploadLimitIsExact) {
    const struct {
        size_t Size;
        char Fill;
        int32_t Line;
        const char* Message;
    } cases[] = {
        {MaxIntelHexImageBytes, 'x', 1, "line 1: does not start with ':' (starts with 'x')"},
        {MaxIntelHexImageBytes + 1, ':', 0, "image is 21474837 bytes, at most 21474836 can be uploaded"},
    };
    for (const auto& tested : cases) {
        // Adds the size to any failure message, which tells the two rows apart.
        SCOPED_TRACE(tested.Size);
        const IntelHexCheckResult result = Check(std::string(tested.Size, tested.Fill), {});
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Line, tested.Line);
        EXPECT_EQ(result.Message, tested.Message);
    }
}

TEST(IntelHexCheck, NullBufferIsAnEmptyImage) {
    // Called directly because Check always passes a block it has allocated, never a null pointer.
    const IntelHexCheckResult result = CheckIntelHexImage(nullptr, 0, {});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, "image is empty");
}

// Every truncation and every single-byte change of a small image with full records is checked
// without reading outside the buffer, and only the whole, unchanged image passes.
TEST(IntelHexCheck, TruncatedOrAlteredImagesAreRejectedSafely) {
    const std::string image = Upper + DataRecord(32) + DataRecord(7) + Record(0, 5, {0x80, 0, 0, 0}) + EndRecord;
    // If the unchanged image did not pass, the rejections below would prove nothing.
    ASSERT_TRUE(Check(image).Ok);
    // Runs from the empty image up to the one that lacks only its final LF; the full length is
    // left out because it is sound.
    for (size_t length = 0; length < image.size(); ++length) {
        const IntelHexCheckResult result = Check(image.substr(0, length));
        EXPECT_FALSE(result.Ok) << "first " << length << " bytes";
        EXPECT_FALSE(result.Message.empty());
    }
    for (size_t at = 0; at < image.size(); ++at) {
        // The set covers NUL, both line end characters, the record mark, two valid digits, a
        // letter just past the hex digits and a byte above ASCII. The valid digits are the hard
        // case: another digit in the same place shifts the byte sum by 1 to 15 or by 16 to 240,
        // never by a multiple of 256, so the checksum cannot still fit.
        for (char replacement : {'\0', '\r', '\n', ':', '0', 'F', 'g', '\xFF'}) {
            // Putting the same byte back would leave the image sound.
            if (image[at] == replacement) continue;
            // The last CR turned into LF leaves a sound image and a blank line after it.
            if (at == image.size() - 2 && replacement == '\n') continue;
            std::string altered = image;
            altered[at] = replacement;
            // LF is allowed so that bare line ends alone do not cause the rejection. A CR inside
            // the image turned into LF then ends its line properly, and the empty line it leaves
            // before the next record is the fault.
            const IntelHexCheckResult result = Check(altered, LfAllowed());
            // The cast prints the byte as a number, since several of the replacements are not
            // printable.
            EXPECT_FALSE(result.Ok) << "byte " << at << " changed to " << int(replacement);
            EXPECT_GE(result.Line, 1);
            // The image has five lines and one changed byte can add at most one more, so the bound
            // leaves room.
            EXPECT_LE(result.Line, 7);
        }
    }
}

}  // namespace

// The upload tells the end record by its type field alone.
TEST(IntelHexRecordText, TheTypeFieldIsReadFromTheText) {
    // The type is the eighth and ninth character, counting the colon, so nine characters are
    // enough and ":00000001" is recognized without its checksum. A type that no record uses is
    // returned as it stands, as with 0x1F; -1 means that no type could be read. DataRecord is
    // qualified because a function above has the same name.
    const struct {
        const char* Text;
        int Type;
    } cases[] = {
        {":00000001FF", EndOfFileRecord},
        {":00000001", EndOfFileRecord},
        {":0400000001020304F2", TIntelHexRecordType::DataRecord},
        {":020000040000FA", ExtendedLinearAddressRecord},
        {":000000", -1},      // too short to hold a type
        {"00000001FF", -1},   // no ':'
        {":000000G1FF", -1},  // not a hex digit
        {":0000001F", 0x1F},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordTypeOfText(c.Text, std::strlen(c.Text)), c.Type) << c.Text;
    // Kept out of the table because strlen must not be given a null pointer.
    EXPECT_EQ(RecordTypeOfText(nullptr, 0), -1);
}
