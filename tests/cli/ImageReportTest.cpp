// --check-file and --info: the summary a field engineer reads before connecting anything, and the
// same refusal --firmware-file gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli/ExitStatus.h"
#include "cli/ImageChoice.h"
#include "cli/ImageReport.h"
#include "procedures/EmbeddedImages.h"
#include "procedures/IntelHexCheck.h"

namespace {

// The code under test writes to two temporary files standing in for standard output and standard
// error, and Contents reads them back.
class ImageReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A file from tmpfile deletes itself when closed, so it is not listed in written.
        outFile = std::tmpfile();
        errFile = std::tmpfile();
        ASSERT_NE(outFile, nullptr);
        ASSERT_NE(errFile, nullptr);
    }
    void TearDown() override {
        std::fclose(outFile);
        std::fclose(errFile);
        for (const std::string& path : written) std::remove(path.c_str());
    }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = ::testing::TempDir() + "kavrin-report-" + name;
        std::ofstream(path, std::ios::binary) << content;
        written.push_back(path);
        return path;
    }
    static std::string Contents(std::FILE* file) {
        // Rewinding also flushes what was written, which C requires before a stream is switched
        // from writing to reading.
        std::rewind(file);
        std::string text;
        // The character is kept as an int so that a byte 0xFF stays distinct from EOF.
        for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
        return text;
    }

    std::FILE* outFile = nullptr;
    std::FILE* errFile = nullptr;
    std::vector<std::string> written;
};

TEST_F(ImageReportTest, ASoundFileIsSummarised) {
    // Low memory and memory above 2 GiB, LF line ends, a start address.
    const std::string content =
        ":0400000001020304F2\n:0200000480007A\n:020010000A0BD9\n:040000058000010076\n:00000001FF\n";
    const std::string path = Write("sound.hex", content);
    TOutputStream out(outFile), err(errFile);
    // The true is the --unsigned choice, as the signature line of the report shows, so an empty
    // set of keys is enough.
    EXPECT_EQ(CheckImageFile({path, "", true, std::nullopt}, TTrustedKeys(), out, err), ExitSuccess);
    // The lines with their feeds are 20 + 16 + 16 + 20 + 12 = 84 bytes. The second record sets the
    // upper address half to 0x8000, so the next one's offset 0x0010 becomes 0x80000010. The digest
    // covers the file as stored, line ends included, while the CRC covers the six data bytes.
    EXPECT_EQ(Contents(outFile),
              path +
                  ": a sound Intel HEX image\n"
                  "  signature       not checked (--unsigned)\n"
                  "  BLAKE2b-512     " +
                  DigestText(Blake2b512(reinterpret_cast<const uint8_t*>(content.data()), content.size())) +
                  "\n"
                  "  image size      84 bytes\n"
                  "  record lines    5\n"
                  "  data records    2\n"
                  "  data bytes      6\n"
                  "  address ranges  0x00000000-0x00000003  (4 bytes)\n"
                  "                  0x80000010-0x80000011  (2 bytes)\n"
                  "  start address   0x80000100\n"
                  "  CRC-32 of data  0x78DF1756\n");
    EXPECT_EQ(Contents(errFile), "");
}

// Exactly the refusals of --firmware-file: the file named, the line where one is at fault.
TEST_F(ImageReportTest, AFileFirmwareFileWouldRefuseIsRefused) {
    // The first record's bytes add up to 0x0E, which calls for 0xF2. The other two have no faulty
    // line to point at, so their messages carry no line number.
    const struct {
        const char* Name;
        std::string Content;
        std::string Error;
    } cases[] = {
        {"checksum.hex", ":0400000001020304F3\n:00000001FF\n", "line 1: checksum is 0xF3, expected 0xF2"},
        {"nodata.hex", ":020000040000FA\r\n:00000001FF\r\n", NoDataMessage},
        {"empty.hex", "", "image is empty"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.Name, c.Content);
        // Each case gets its own pair of files; with the fixture's, the output of one case would
        // still be there for the next.
        std::FILE* o = std::tmpfile();
        std::FILE* e = std::tmpfile();
        TOutputStream out(o), err(e);
        EXPECT_EQ(CheckImageFile({path, "", true, std::nullopt}, TTrustedKeys(), out, err), ExitUsage) << c.Name;
        // Nothing may reach standard output on a refusal, so a script does not take half a report
        // for a sound one.
        EXPECT_EQ(Contents(o), "") << c.Name;
        EXPECT_EQ(Contents(e), "kavrin-upgrade-cli: " + path + ": " + c.Error + "\n") << c.Name;
        std::fclose(o);
        std::fclose(e);
    }
}

// A signed file: the facts its signature establishes come before the summary; the trusted keys
// are this program's (the tests' throwaway ones).
TEST_F(ImageReportTest, ASignedFileShowsWhoSignedItAndAsWhat) {
    const std::string path = std::string(KAVRIN_SIGNING_FIXTURES) + "/images/firmware.hex";
    TTrustedKeys keys;
    std::string error;
    // The keys have to be loaded before the check, which looks up the signer among them.
    ASSERT_TRUE(LoadTrustedKeys(keys, error)) << error;
    TOutputStream out(outFile), err(errFile);
    EXPECT_EQ(CheckImageFile({path, "", false, std::nullopt}, keys, out, err), ExitSuccess);
    const std::string text = Contents(outFile);
    // The comparison stops right after the key id label, and the next one picks up behind the id,
    // so the id itself is not pinned and may change with the fixture keys.
    EXPECT_EQ(
        text.rfind(path + ": a sound Intel HEX image\n  signed as       firmware, version 2.26\n  key id          ", 0),
        0u)
        << text;
    EXPECT_NE(
        text.find(" (built-in primary)\n  trusted comment kavrin-image=firmware version=2.26 file=firmware.hex\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(Contents(errFile), "");
}

TEST_F(ImageReportTest, InfoListsTheTrustedAndRevokedKeys) {
    TOutputStream out(outFile);
    EXPECT_EQ(ShowInfo(out), ExitSuccess);
    const std::string text = Contents(outFile);
    // Each part is searched for on its own, so their order is left open; the leading line feed
    // ties the heading to the start of a line.
    for (const char* part : {"\nTrusted keys for image files:\n", "  built-in primary\n", "  built-in backup\n",
                             "  revoked\n", "  --unsigned is offered"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
#ifndef _WIN32
    // The Windows programs read no local key folder yet.
    EXPECT_NE(text.find("/keys.d/local.pub\n"), std::string::npos) << text;
#endif
}

TEST_F(ImageReportTest, InfoShowsTheVersionBothBuiltInImagesAndTheNotes) {
    TOutputStream out(outFile);
    EXPECT_EQ(ShowInfo(out), ExitSuccess);
    const std::string text = Contents(outFile);
    // Only the major version is fixed, so a new minor release does not break the test.
    EXPECT_EQ(text.rfind("kavrin-upgrade-cli 2.", 0), 0u) << text;
    // The expected figures are worked out from the embedded images themselves, so the test still
    // holds when an image is replaced.
    for (const char* type : {FirmwareImageType, SettingsResetImageType}) {
        const TResourceBlock image = FindEmbeddedItem(type);
        const IntelHexCheckResult check = CheckIntelHexImage(image.Data, static_cast<size_t>(image.Size));
        EXPECT_NE(text.find("  image size      " + std::to_string(image.Size) + " bytes\n"), std::string::npos) << type;
        EXPECT_NE(text.find("  record lines    " + std::to_string(check.RecordLines) + "\n"), std::string::npos)
            << type;
    }
    const size_t notesAt = text.find("\nRelease notes:\n");
    ASSERT_NE(notesAt, std::string::npos);
    const TResourceBlock notes = FindEmbeddedItem(ReleaseNotesType);
    std::string expected(reinterpret_cast<const char*>(notes.Data), static_cast<size_t>(notes.Size));
    // Erasing the carriage return leaves its line feed at the same position, and the search goes
    // on from there. The loop ends when no pair is left.
    for (size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at))
        expected.erase(at, 1);
    // The output must end with a line feed even when the stored notes do not.
    if (expected.back() != '\n') expected += '\n';
    // The heading with its two line feeds is 1 + 14 + 1 = 16 characters. The substring runs to the
    // end, so the notes must be the last thing printed.
    EXPECT_EQ(text.substr(notesAt + 16), expected) << "the notes as stored, with line feeds for the terminal";
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
