// Image files from disk: read whole, refused with the file's name (and line) when they are not a
// sound Intel HEX image, and never read past the size the upload can count.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "procedures/ImageFile.h"

namespace {

// Each test writes its files through Write, which notes the path so that TearDown can delete it
// even when an assertion ended the test early.
class ImageFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = ::testing::TempDir() + "kavrin-cli-" + name;
        // Binary mode keeps the line ends exactly as given, which matters on Windows. The unnamed
        // stream is closed at the end of this statement, so the file is complete before Load opens
        // it.
        std::ofstream(path, std::ios::binary) << content;
        written.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& path : written) std::remove(path.c_str());
    }
    std::vector<std::string> written;
};

TEST_F(ImageFileTest, ASoundFileIsHandedOutAsItIs) {
    // The bytes 04, 01, 02, 03 and 04 add up to 0x0E, so the checksum is 0x100 - 0x0E = 0xF2.
    const std::string content = ":0400000001020304F2\n:00000001FF\n";
    TImageFile image;
    std::string error;
    ASSERT_TRUE(image.Load(Write("lf.hex", content), error)) << error;
    const TResourceBlock block = image.Block();
    // The block holds the text of the file, not the decoded data, and is compared by its size, not
    // up to a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data), static_cast<size_t>(block.Size)), content);
}

TEST_F(ImageFileTest, AFaultyImageIsRefusedNamingFileAndLine) {
    const struct {
        const char* Name;
        std::string Content;
        std::string ErrorStarts;
    } cases[] = {
        {"checksum", ":020000040000FA\r\n:0400000001020304F3\r\n:00000001FF\r\n", "line 2: "},
        {"short record", ":020000040000FA\n:04000000010203F2\n:00000001FF\n", "line 2: "},
        {"no end record", ":0400000001020304F2\n", "line 1: "},
        {"not a record", ":0400000001020304F2\nhello\n:00000001FF\n", "line 2: "},
        {"empty", "", ""},
        {"no data", ":020000040000FA\n:00000001FF\n", "no data records"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string("bad-") + c.Name + ".hex", c.Content);
        TImageFile image;
        std::string error;
        EXPECT_FALSE(image.Load(path, error)) << c.Name;
        EXPECT_EQ(error.rfind(path + ": " + c.ErrorStarts, 0), 0u) << c.Name << ": " << error;
        // The 2 stands for the colon and blank after the path; anything beyond the expected start
        // is the reason itself.
        EXPECT_GT(error.size(), path.size() + 2 + c.ErrorStarts.size()) << c.Name << ": says what is wrong";
    }
}

TEST_F(ImageFileTest, AnEndlessFileIsNotReadPastTheLargestImage) {
#ifndef _WIN32
    // The device never reports an end, so Load has to stop by counting what it has read; one that
    // first read everything would not return. On Windows the body is empty and the test passes.
    TImageFile image;
    std::string error;
    EXPECT_FALSE(image.Load("/dev/zero", error));
    EXPECT_EQ(error, "/dev/zero: too large: at most 21474836 bytes can be uploaded");
#endif
}

TEST_F(ImageFileTest, AMissingFileIsNamed) {
    TImageFile image;
    std::string error;
    EXPECT_FALSE(image.Load(::testing::TempDir() + "kavrin-cli-nowhere.hex", error));
    EXPECT_NE(error.find("kavrin-cli-nowhere.hex: No such file or directory"), std::string::npos) << error;
}

TEST_F(ImageFileTest, ADirectoryIsRefused) {
    TImageFile image;
    std::string error;
    // On some systems a directory can be opened and fails only when read, so both steps need
    // checking. The wording differs by platform, hence only a non-empty error is asked for.
    EXPECT_FALSE(image.Load(::testing::TempDir(), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
