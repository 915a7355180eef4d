// The images and notes committed as this release's: their exact sizes, the full Intel HEX check,
// and the layout the upload relies on (CR LF lines of at most 75 characters, low memory and
// memory above 2 GiB both reached through extended linear address records).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "procedures/IntelHexCheck.h"
#include "tests/images/FileBytes.h"

namespace {

// Each test reads its committed image anew in SetUp and works on the raw bytes or on the lines
// that Lines() cuts from them. The sizes are fixed in the table at the end, so replacing a
// committed file means changing its size there. The notes are no Intel HEX image and have a test
// of their own, which goes through them byte by byte.
const std::string CommittedFolder = KAVRIN_TEST_COMMITTED_FOLDER;

struct ReleaseImage {
    const char* File;
    size_t Size;
};

class ReleaseImageTest : public ::testing::TestWithParam<ReleaseImage> {
protected:
    void SetUp() override { Bytes = ReadFileBytes(CommittedFolder + "/" + GetParam().File); }

    // The lines of the image without their CR LF; the full check has made sure every line has one.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        auto begin = Bytes.begin();
        for (auto lf = std::find(begin, Bytes.end(), '\n'); lf != Bytes.end();
             lf = std::find(begin, Bytes.end(), '\n')) {
            // Stops one before the LF, which leaves out the CR.
            lines.emplace_back(begin, lf - 1);
            begin = lf + 1;
        }
        return lines;
    }

    std::vector<uint8_t> Bytes;
};

TEST_P(ReleaseImageTest, HasTheReleaseSizeAndPassesTheFullCheck) {
    EXPECT_EQ(Bytes.size(), GetParam().Size);
    const IntelHexCheckResult result = CheckIntelHexImage(Bytes.data(), Bytes.size());
    EXPECT_TRUE(result.Ok) << result.Message;
    // Lines() would also return blank lines after the end record, which RecordLines does not
    // count, so equal numbers mean there are none.
    EXPECT_EQ(static_cast<size_t>(result.RecordLines), Lines().size());
}

TEST_P(ReleaseImageTest, LinesAreAtMost75CharactersBeforeCrLf) {
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // A record of 32 data bytes reaches the limit exactly: a colon and two digits for each of 1 +
    // 2 + 1 + 32 + 1 = 37 bytes make 75.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 75u) << "line " << i + 1;
    EXPECT_EQ(lines.back(), ":00000001FF");
}

TEST_P(ReleaseImageTest, DataReachesLowMemoryAndMemoryAbove2GiBThroughType04Records) {
    bool pageSet = false;
    unsigned long page = 0;
    bool lowData = false;
    bool highData = false;
    for (const std::string& line : Lines()) {
        // The colon is at 0, the length at 1, the address at 3, the type at 7 and the data from 9
        // on.
        const std::string type = line.substr(7, 2);
        if (type == "04") {
            pageSet = true;
            // These digits are the upper 16 bits of the addresses that follow, so a page of 0x8000
            // starts at 0x80000000, which is 2 GiB.
            page = std::stoul(line.substr(9, 4), nullptr, 16);
        } else if (type == "00") {
            ASSERT_TRUE(pageSet) << "data before the first extended linear address record: " << line;
            (page >= 0x8000 ? highData : lowData) = true;
        }
    }
    EXPECT_TRUE(lowData);
    EXPECT_TRUE(highData);
}

INSTANTIATE_TEST_SUITE_P(Committed, ReleaseImageTest,
                         ::testing::Values(ReleaseImage{"firmware.hex", 1629331},
                                           ReleaseImage{"framreset.hex", 188409}),
                         [](const ::testing::TestParamInfo<ReleaseImage>& tested) {
                             // Keeps the part before the dot, since a dot is not allowed in a test
                             // name.
                             return std::string(tested.param.File).substr(0, std::string(tested.param.File).find('.'));
                         });

TEST(ReleaseNotes, HaveTheReleaseSizeAndCrLfLineEnds) {
    const std::vector<uint8_t> notes = ReadFileBytes(CommittedFolder + "/releasenotes.txt");
    // Stops on a wrong size, so notes.back() below is never called on an empty vector.
    ASSERT_EQ(notes.size(), 1378u);
    for (size_t i = 0; i < notes.size(); ++i) {
        // Both conditions hold for any byte that is not a line end. The index guards make an LF as
        // the first byte or a CR as the last one fail without reading outside the vector.
        const bool lfAfterCr = notes[i] != '\n' || (i > 0 && notes[i - 1] == '\r');
        const bool crBeforeLf = notes[i] != '\r' || (i + 1 < notes.size() && notes[i + 1] == '\n');
        EXPECT_TRUE(lfAfterCr && crBeforeLf) << "bare CR or LF at byte " << i;
        EXPECT_NE(notes[i], 0) << "NUL at byte " << i;
    }
    EXPECT_EQ(notes.back(), '\n');
}

}  // namespace
