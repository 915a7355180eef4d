// The items the program carries are the files it was built from, byte for byte, handed out in
// place: the paths come from the build (the same cache paths the embedding used).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "procedures/EmbeddedImages.h"
#include "tests/images/FileBytes.h"
#include "tests/images/ProgramImage.h"

namespace {

// Each case pairs an item type with the path of the file it was built from. The parameterized
// tests look the type up with FindEmbeddedItem and compare the block with that file, with a second
// lookup and with the address ranges of the running program. The plain tests after them cover the
// end of the notes, the case of type names and types that match no item.
struct EmbeddedItemCase {
    const char* Type;
    const char* SourcePath;
};

class EmbeddedItemTest : public ::testing::TestWithParam<EmbeddedItemCase> {};

TEST_P(EmbeddedItemTest, HoldsExactlyTheBytesOfItsFile) {
    const std::vector<uint8_t> file = ReadFileBytes(GetParam().SourcePath);
    // ReadFileBytes also returns an empty vector when the file cannot be opened, so a wrong path
    // stops here and is named.
    ASSERT_FALSE(file.empty()) << GetParam().SourcePath;

    const TResourceBlock block = FindEmbeddedItem(GetParam().Type);
    ASSERT_NE(block.Data, nullptr);
    // The sizes must agree before memcmp, which reads file.size() bytes from both sides and would
    // run past a shorter block.
    ASSERT_EQ(static_cast<size_t>(block.Size), file.size());
    EXPECT_EQ(std::memcmp(block.Data, file.data(), file.size()), 0);
}

TEST_P(EmbeddedItemTest, IsTheSameBlockEveryTimeNotACopy) {
    const TResourceBlock first = FindEmbeddedItem(GetParam().Type);
    const TResourceBlock second = FindEmbeddedItem(GetParam().Type);
    // The addresses are compared, not the contents: a lookup that filled a new buffer each time
    // would give equal bytes elsewhere.
    EXPECT_EQ(first.Data, second.Data);
    EXPECT_EQ(first.Size, second.Size);
}

TEST_P(EmbeddedItemTest, LiesInTheProgramsOwnImageNotACopy) {
    const TResourceBlock block = FindEmbeddedItem(GetParam().Type);
    ASSERT_NE(block.Data, nullptr);
    const TProgramPlace place = PlaceInProgram(block.Data, static_cast<size_t>(block.Size));
    EXPECT_TRUE(place.Inside) << "not in the program as loaded from its file: a copy";
    EXPECT_TRUE(place.InConstantData) << "in a part of the program it writes: a copy";

    // A copy of the bytes, wherever it is made, fails the test above.
    const std::vector<uint8_t> copy(block.Data, block.Data + block.Size);
    EXPECT_FALSE(PlaceInProgram(copy.data(), copy.size()).Inside);
    // A static array belongs to the program but is written at run time, so InConstantData is what
    // must tell it from an embedded item.
    static uint8_t writable[16];
    EXPECT_FALSE(PlaceInProgram(writable, sizeof writable).InConstantData);
}

INSTANTIATE_TEST_SUITE_P(AllItems, EmbeddedItemTest,
                         ::testing::Values(EmbeddedItemCase{FirmwareImageType, KAVRIN_TEST_FIRMWARE_HEX},
                                           EmbeddedItemCase{SettingsResetImageType, KAVRIN_TEST_FRAMRESET_HEX},
                                           EmbeddedItemCase{ReleaseNotesType, KAVRIN_TEST_RELEASENOTES}),
                         [](const ::testing::TestParamInfo<EmbeddedItemCase>& tested) {
                             return std::string(tested.param.Type);
                         });

TEST(EmbeddedItems, ReleaseNotesEndInCrLfWithNoNulAnywhere) {
    const TResourceBlock notes = FindEmbeddedItem(ReleaseNotesType);
    // The next two lines index back from the end, which needs at least two bytes.
    ASSERT_GE(notes.Size, 2);
    EXPECT_EQ(notes.Data[notes.Size - 2], '\r');
    EXPECT_EQ(notes.Data[notes.Size - 1], '\n');
    EXPECT_EQ(std::find(notes.Data, notes.Data + notes.Size, 0), notes.Data + notes.Size);
}

TEST(EmbeddedItems, TypeMatchesWithoutRegardToCaseAsOnWindows) {
    EXPECT_EQ(FindEmbeddedItem("hexfile").Data, FindEmbeddedItem(FirmwareImageType).Data);
    EXPECT_EQ(FindEmbeddedItem("FramReset").Data, FindEmbeddedItem(SettingsResetImageType).Data);
}

TEST(EmbeddedItems, UnknownTypeGivesNullBlockOfSizeZero) {
    // The near misses (a letter short, a letter too many, a trailing space) show that the whole
    // name must match. The cast gives the null the type of the other elements; a bare nullptr
    // would keep the list from having one element type.
    for (const char* type :
         {"", "FIRMWARE", "HEXFIL", "HEXFILES", "RELEASENOTES ", static_cast<const char*>(nullptr)}) {
        const TResourceBlock block = FindEmbeddedItem(type);
        EXPECT_EQ(block.Data, nullptr) << (type ? type : "(null)");
        EXPECT_EQ(block.Size, 0) << (type ? type : "(null)");
    }
}

}  // namespace
