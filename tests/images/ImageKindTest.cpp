// The kind of an image told by where its data goes: each built-in image's address windows, and
// the committed images refused as each other's kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/ImageKind.h"
#include "tests/images/FileBytes.h"
#include "tests/images/HexRecord.h"

namespace {

// Four data bytes at a 32-bit address.
std::string DataAt(uint32_t address) {
    return HexRecord(0, 4, {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)}) +
           HexRecord(address & 0xFFFF, 0, {1, 2, 3, 4});
}

std::string Mismatch(const std::string& image, const std::string& builtIn) {
    return ImageKindMismatch(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                             reinterpret_cast<const uint8_t*>(builtIn.data()), builtIn.size(), "firmware");
}

TEST(ImageKind, DataOutsideTheBuiltInImagesWindowsIsRefused) {
    const std::string builtIn = DataAt(0x00000100) + DataAt(0x80000000) + DataAt(0x800A0000) + EndRecord;
    const struct {
        const char* Name;
        std::string Image;
        std::string Mismatch;
    } cases[] = {
        {"the same windows", DataAt(0x80001000) + EndRecord, ""},
        // A newer image may grow within its memory.
        {"grown within its window", DataAt(0x8FFFFFF0) + DataAt(0x00001000) + EndRecord, ""},
        {"another window", DataAt(0x80000000) + DataAt(0xC0000000) + EndRecord,
         "its data at 0xC0000000-0xC0000003 lies outside the address windows of the built-in firmware image "
         "(0x00000000-0x0FFFFFFF, 0x80000000-0x8FFFFFFF)"},
        {"reaching over the window's end", DataAt(0x8FFFFFFE) + EndRecord,
         "its data at 0x8FFFFFFE-0x90000001 lies outside the address windows of the built-in firmware image "
         "(0x00000000-0x0FFFFFFF, 0x80000000-0x8FFFFFFF)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Mismatch(c.Image, builtIn), c.Mismatch) << c.Name;
    // Without a built-in image to compare with, nothing is refused.
    EXPECT_EQ(Mismatch(DataAt(0xC0000000) + EndRecord, ""), "");
}

// The committed images: each is its own kind and not the other's.
TEST(ImageKind, TheCommittedImagesAreTold) {
    const std::vector<uint8_t> firmware = ReadFileBytes(KAVRIN_TEST_FIRMWARE_HEX);
    const std::vector<uint8_t> reset = ReadFileBytes(KAVRIN_TEST_FRAMRESET_HEX);
    const auto block = [](const std::vector<uint8_t>& image) {
        return TResourceBlock{image.data(), static_cast<int32_t>(image.size())};
    };
    std::string error;
    EXPECT_TRUE(CheckImageKind(block(firmware), FirmwareImageType, "f.hex", error)) << error;
    EXPECT_TRUE(CheckImageKind(block(reset), SettingsResetImageType, "r.hex", error)) << error;
    EXPECT_FALSE(CheckImageKind(block(reset), FirmwareImageType, "r.hex", error));
    EXPECT_EQ(error.rfind("r.hex: its data at 0xC0000000-", 0), 0u) << error;
    EXPECT_NE(error.find(": this is not a firmware image"), std::string::npos) << error;
    EXPECT_FALSE(CheckImageKind(block(firmware), SettingsResetImageType, "f.hex", error));
    EXPECT_NE(error.find("lies outside the address windows of the built-in settings-reset image"), std::string::npos)
        << error;
    EXPECT_NE(error.find(": this is not a settings-reset image"), std::string::npos) << error;
}

}  // namespace
