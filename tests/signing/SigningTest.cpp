// Image signatures: the library calls against published vectors, the minisign formats, and the
// table of image files that must be refused, each with its own reason, over fixtures made by
// Debian's minisign with throwaway keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "procedures/Base64.h"
#include "procedures/ImageSignature.h"
#include "procedures/LocalKeys.h"
#include "procedures/MinisignFormat.h"
#include "procedures/SignatureCrypto.h"
#include "procedures/SignedImageFile.h"
#include "procedures/TrustedKeys.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The build passes the folder in as a string macro; the fixture paths below are made by appending
// to it.
const std::string Fixtures = KAVRIN_SIGNING_FIXTURES;

// Reads two digits per byte, so "af82" gives 0xAF, 0x82 and empty text gives no bytes. A last odd
// digit is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for empty text.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A text of the wrong length fails the test but does not stop it: the copy is cut to the shorter
// of the two lengths, and any remaining bytes stay zero.
template <size_t N>
std::array<uint8_t, N> ArrayFromHex(const std::string& hex) {
    std::array<uint8_t, N> array{};
    const std::vector<uint8_t> bytes = FromHex(hex);
    EXPECT_EQ(bytes.size(), N);
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), array.begin());
    return array;
}

// Opened as binary so that line ends arrive unchanged, which matters for bytes that are signed. A
// file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// file is complete for whoever opens it next; a failed write is not reported.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The first three test vectors of RFC 8032, section 7.1, checked through the call the signature
// check makes.
TEST(Ed25519Test, Rfc8032VectorsVerifyAndAChangedByteDoesNot) {
    const struct {
        const char* PublicKey;
        const char* Message;
        const char* Signature;
    } vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28dc027beceea1ec40a"},
    };
    for (const auto& vector : vectors) {
        const auto key = ArrayFromHex<32>(vector.PublicKey);
        // The first vector's message is empty, so the call also has to cope with a size of 0,
        // where data() may be null.
        const std::vector<uint8_t> message = FromHex(vector.Message);
        auto signature = ArrayFromHex<64>(vector.Signature);
        EXPECT_TRUE(VerifyEd25519(key, message.data(), message.size(), signature)) << vector.Signature;
        // Byte 10 lies in the first 32 of the 64 bytes, the half that holds the encoded point R.
        // One changed bit there must make the same key and message fail.
        signature[10] ^= 0x01;
        EXPECT_FALSE(VerifyEd25519(key, message.data(), message.size(), signature)) << vector.Signature;
    }
}

// RFC 7693, appendix A.
TEST(Blake2bTest, DigestOfAbcIsTheRfcOne) {
    // Spelled as single characters so that sizeof gives 3; a string literal would add its
    // terminating zero to the digest.
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(DigestText(Blake2b512(abc, sizeof abc)),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8"
              "dbf1925ab92386edd4009923");
}

TEST(Base64Test, OnlyStrictTextIsRead) {
    // One padding sign means the four characters carry two bytes; the full group in the next check
    // carries three.
    EXPECT_EQ(DecodeBase64("RWQ="), (std::vector<uint8_t>{'E', 'd'}));
    EXPECT_EQ(DecodeBase64("YWJj"), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // In order: a length that is no multiple of four, text after the padding, a character outside
    // the alphabet, leftover bits that are not zero, padding alone, and padding before a data
    // character. A lenient decoder would let several texts stand for the same bytes.
    for (const char* bad : {"RWQ", "RW==x", "R*Q=", "RWR=", "====", "YW=j"}) EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

TEST(MinisignFormatTest, KeyIdsReadAsMinisignPrintsThem) {
    const std::string pub = ReadText(Fixtures + "/keys/primary.pub");
    const auto key = ParseMinisignPublicKeyFile(pub);
    ASSERT_TRUE(key);
    // minisign's own comment line ends with the id.
    const std::string firstLine = pub.substr(0, pub.find('\n'));
    // The id is whatever follows the last space of the first line, so the expected text comes from
    // minisign itself and not from the code under test.
    EXPECT_EQ(KeyIdText(key->KeyId), firstLine.substr(firstLine.rfind(' ') + 1));
    EXPECT_EQ(KeyIdFromText(KeyIdText(key->KeyId)), key->KeyId);
    // Empty text, a letter that is no hex digit, 17 digits where 8 bytes allow 16, and a leading
    // sign, which the standard number parsers would accept.
    for (const char* bad : {"", "85DD211116405FXE", "185DD211116405F5E", "+5DD2111"})
        EXPECT_FALSE(KeyIdFromText(bad)) << bad;
}

// A key id whose top digit is zero: minisign prints it without the zero, and a padded id reads the same.
TEST(MinisignFormatTest, KeyIdsWithLeadingZerosReadBothWays) {
    // The bytes are stored lowest first and printed highest first: the last byte, 0x08, opens the
    // text and loses its zero, so 15 digits remain, ending in 76 from the first byte.
    const TKeyId id{0x76, 0x81, 0x04, 0xF7, 0x7C, 0x88, 0x6B, 0x08};
    EXPECT_EQ(KeyIdText(id), "86B887CF7048176");
    EXPECT_EQ(KeyIdFromText("86B887CF7048176"), id);
    EXPECT_EQ(KeyIdFromText("086B887CF7048176"), id);
    EXPECT_EQ(KeyIdText(TKeyId{}), "0");
}

TEST(TrustedKeysTest, ABuiltInListWithAFaultNamesItsLine) {
    TTrustedKeys keys;
    std::string error;
    EXPECT_FALSE(AddBuiltInKeys("# comment\nprimary RWQE7xYxBnerv2W1\n", keys, error));
    EXPECT_EQ(error, "line 2: not \"primary KEY\", \"backup KEY\" or \"revoked KEYID\"");
}

// A new folder in the system's temporary folder, named so that no other test's can be the same.
std::filesystem::path OwnFolder(const std::string& prefix) {
    std::random_device random;
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(random()) + std::to_string(random()));
        // create_directory returns false when the folder already exists, so a taken name leads to
        // another try. Checking and creating are one step, which leaves no gap for a test running
        // alongside; other errors throw and end the loop.
        if (std::filesystem::create_directory(folder)) return folder;
    }
}

// Gives each test a key list filled from the built-in text and the local key folder, and a scratch
// folder that exists only if the test asks for a path in it.
class SignedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Both calls add to the same list, so a test can meet primary, backup, revoked and local
        // keys together. ASSERT stops here, because with keys missing the refusals checked later
        // would come for the wrong reason.
        ASSERT_TRUE(AddBuiltInKeys(ReadText(Fixtures + "/test-keys.txt"), keys, error)) << error;
        ASSERT_TRUE(AddLocalKeys(Fixtures + "/keys.d", keys, error)) << error;
    }
    void TearDown() override {
        std::error_code ignored;
        // The folder stays empty in tests that never called Scratch, and there is nothing to
        // remove. The error_code form keeps a failed clean-up from throwing.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    // A path for a copy of a fixture image under its own name, in a folder of the test's own: the
    // tests run side by side, each in a process of its own, and share the system's temporary folder.
    std::string Scratch(const std::string& name) {
        // Created on the first call and shared by later ones, so an image and its .minisig file
        // end up side by side.
        if (folder.empty()) folder = OwnFolder("kavrin-signing-");
        return (folder / name).string();
    }
    TTrustedKeys keys;
    std::filesystem::path folder;
};

TEST_F(SignedImageTest, SignaturesOfEveryTrustedKeyAreAcceptedWithTheirFacts) {
    const struct {
        const char* Image;
        const char* Kind;
        const char* Source;
        const char* Version;
    } cases[] = {
        {"firmware.hex", FirmwareImageKind, "built-in primary", "2.26"},
        {"reset.hex", SettingsResetImageKind, "built-in primary", "2.26"},
        {"backup.hex", FirmwareImageKind, "built-in backup", "2.27"},
#ifndef _WIN32
        // The Windows programs read no local key folder yet.
        {"local.hex", FirmwareImageKind, "local", "2.26-lab"},
#endif
    };
    for (const auto& c : cases) {
        const std::string path = Fixtures + "/images/" + c.Image;
        TSignedImageFile image;
        std::string error;
        // The third value is false, so a signature is required; the last is the kind of image the
        // caller expects, which must agree with the signed one.
        ASSERT_TRUE(image.Load({path, "", false, std::string(c.Kind)}, keys, error)) << error;
        EXPECT_TRUE(image.Verified());
        EXPECT_EQ(image.Facts().Kind, c.Kind);
        EXPECT_EQ(image.Facts().Version, c.Version);
        // Compared as a prefix, because the source of a local key goes on with the path of its key
        // file.
        EXPECT_EQ(image.Facts().KeySource.rfind(c.Source, 0), 0u) << image.Facts().KeySource;
        // The size is compared with the file on disk, so the image keeps the whole text and not
        // just a decoded part.
        EXPECT_EQ(image.File().Bytes().size(), ReadText(path).size());
    }
}

// Every way an image file can fail its check, each refused before the Intel HEX is even looked at,
// with a reason of its own.
TEST_F(SignedImageTest, TamperedOrForeignFilesAreRefusedWithTheirReason) {
    const std::string firmware = ReadText(Fixtures + "/images/firmware.hex");
    const std::string signature = ReadText(Fixtures + "/images/firmware.hex.minisig");
    std::string flipped = firmware;
    // Flips the lowest bit of one character and keeps the length, so nothing but the signature
    // check can be expected to notice.
    flipped[100] = static_cast<char>(flipped[100] ^ 0x01);
    std::string editedComment = signature;
    // Both texts are 12 characters long, so only the version changes. If the fixture lacked the
    // text, find would give npos and replace would throw, rather than leave an unedited comment to
    // be tested.
    editedComment.replace(editedComment.find("version=2.26"), 12, "version=2.99");
    const auto signatureOf = [](const char* name) { return ReadText(Fixtures + "/signatures/" + name); };
    const struct {
        const char* Name;
        std::string Image;
        // An empty string is a case of its own: the file exists but has no content, and its
        // refusal differs from that of a missing file.
        std::optional<std::string> Signature;  // nullopt: no signature file
        const char* Kind;
        std::string Refusal;
    } cases[] = {
        {"a flipped bit in the image", flipped, signature, FirmwareImageKind, "the signature does not match the image"},
        {"an edited trusted comment", firmware, editedComment, FirmwareImageKind,
         "the trusted comment does not match its signature"},
        {"the signature of another file", firmware, signatureOf("other-file.minisig"), FirmwareImageKind,
         "the signature does not match the image"},
        {"the firmware signature for the reset image", firmware, signature, SettingsResetImageKind,
         "the image is signed as a firmware image, not as a settings-reset image"},
        {"a reset signature for firmware", firmware, signatureOf("reset-kind.minisig"), FirmwareImageKind,
         "the image is signed as a settings-reset image, not as a firmware image"},
        {"another file name", firmware, signatureOf("other-name.minisig"), FirmwareImageKind,
         "the image is signed as build-2.25.hex, not as firmware.hex"},
        {"an unknown key", firmware, signatureOf("unknown-key.minisig"), FirmwareImageKind, "is not trusted"},
        {"a revoked key", firmware, signatureOf("revoked-key.minisig"), FirmwareImageKind, "is revoked"},
        {"the legacy form", firmware, signatureOf("legacy.minisig"), FirmwareImageKind, "legacy form"},
        {"a truncated signature file", firmware, signature.substr(0, signature.size() / 2), FirmwareImageKind,
         "the signature file is unreadable"},
        {"an empty signature file", firmware, std::string(), FirmwareImageKind, "the signature file is unreadable"},
        {"no signature file", firmware, std::nullopt, FirmwareImageKind, "no signature file"},
    };
    for (const auto& c : cases) {
        // The name is fixed because the signature covers it: under another name the genuine
        // signature would be refused for the name instead of for the fault being tested.
        const std::string path = Scratch("firmware.hex");
        WriteText(path, c.Image);
        // The cases share one path, so a signature left by the case before would be found by the
        // one that must have none. On the first round there is nothing to remove, and the result
        // is ignored.
        std::remove((path + ".minisig").c_str());
        if (c.Signature) WriteText(Scratch("firmware.hex.minisig"), *c.Signature);
        TSignedImageFile image;
        std::string error;
        EXPECT_FALSE(image.Load({path, "", false, std::string(c.Kind)}, keys, error)) << c.Name;
        // Searched for anywhere in the message, since some of the expected texts are only its
        // telling part, such as "is revoked".
        EXPECT_NE(error.find(c.Refusal), std::string::npos) << c.Name << ": " << error;
        // The message must open with the image's path, so that a user with several files knows
        // which one was refused.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.Name << ": " << error;
        EXPECT_TRUE(image.File().Bytes().empty() || !image.Verified()) << c.Name;
    }
}

TEST_F(SignedImageTest, UnsignedIsReadWithoutASignatureAndSaysSo) {
    const std::string path = Scratch("lab.hex");
    // A minimal Intel HEX file: one record with the four bytes 01 02 03 04 at address 0, then the
    // end record. The first checksum is F2 because 04+01+02+03+04 is 0E, and 0E+F2 is 100, zero in
    // its low byte.
    WriteText(path, ":0400000001020304F2\n:00000001FF\n");
    TSignedImageFile image;
    std::string error;
    // The third value is now true, which lets the image load with no .minisig file beside it.
    ASSERT_TRUE(image.Load({path, "", true, std::string(FirmwareImageKind)}, keys, error)) << error;
    EXPECT_FALSE(image.Verified());
}

// The bytes kept are those verified: a file replaced on disk after the check changes nothing.
TEST_F(SignedImageTest, AFileReplacedAfterTheCheckChangesNothing) {
    const std::string genuine = ReadText(Fixtures + "/images/firmware.hex");
    const std::string path = Scratch("firmware.hex");
    WriteText(path, genuine);
    WriteText(Scratch("firmware.hex.minisig"), ReadText(Fixtures + "/images/firmware.hex.minisig"));
    TSignedImageFile image;
    // Load calls this after the check has passed and before it returns, the moment when a second
    // read of the path would pick up other bytes. The replacement happens right there.
    image.AfterVerify = [&](const std::string& verified) {
        EXPECT_EQ(verified, path);
        WriteText(path, ReadText(Fixtures + "/other.hex"));
    };
    std::string error;
    ASSERT_TRUE(image.Load({path, "", false, std::string(FirmwareImageKind)}, keys, error)) << error;
    EXPECT_EQ(std::string(image.File().Bytes().begin(), image.File().Bytes().end()), genuine);
    // Proves that the replacement did reach the disk; without it the check above would also pass
    // if the hook had never run.
    EXPECT_NE(ReadText(path), genuine);
}

#ifndef _WIN32
// A key folder or key file others can write would let anyone add a trusted key: refused, saying
// what to change.
TEST(LocalKeysTest, AKeyFolderOrFileOthersCanWriteIsRefused) {
    // The key folder sits one level below the test's own folder, so changing its mode does not
    // touch the folder that is removed at the end.
    const std::filesystem::path own = OwnFolder("kavrin-keys-");
    const std::string folder = (own / "keys.d").string();
    ::mkdir(folder.c_str(), 0755);
    const std::string file = folder + "/site.pub";
    WriteText(file, ReadText(Fixtures + "/keys/local.pub"));
    const struct {
        const char* Name;
        mode_t FolderMode;
        mode_t FileMode;
        std::string Refusal;
    } cases[] = {
        {"folder writable by all", 0777, 0644, "the key folder " + folder + " can be written by others"},
        {"folder writable by its group", 0775, 0644, "the key folder " + folder + " can be written by others"},
        {"file writable by all", 0755, 0666, "the key file " + file + " can be written by others"},
    };
    // The modes are set by chmod because the umask narrows those given to mkdir or to a new file,
    // and a case could then lose the very bit it tests.
    for (const auto& c : cases) {
        ::chmod(folder.c_str(), c.FolderMode);
        ::chmod(file.c_str(), c.FileMode);
        // A fresh list for each case, so no key or message carries over from the one before.
        TTrustedKeys keys;
        std::string error;
        EXPECT_FALSE(AddLocalKeys(folder, keys, error)) << c.Name;
        EXPECT_EQ(error.rfind(c.Refusal, 0), 0u) << c.Name << ": " << error;
        EXPECT_NE(error.find("chmod go-w"), std::string::npos) << c.Name << ": " << error;
    }
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    // The same folder and key are accepted once the modes are back, which shows that the modes
    // alone caused the refusals above.
    TTrustedKeys keys;
    std::string error;
    EXPECT_TRUE(AddLocalKeys(folder, keys, error)) << error;
    ASSERT_EQ(keys.Keys().size(), 1u);
    // The source names the key file itself, so a user can tell which file made a key trusted.
    EXPECT_EQ(keys.Keys()[0].Source, "local " + file);
    std::error_code ignored;
    std::filesystem::remove_all(own, ignored);
}

TEST(LocalKeysTest, AMissingFolderAddsNothing) {
    TTrustedKeys keys;
    std::string error;
    // A missing folder counts as success with no keys, unlike a folder with the wrong mode, so a
    // machine without local keys needs no set-up.
    EXPECT_TRUE(AddLocalKeys(::testing::TempDir() + "kavrin-no-such-folder", keys, error)) << error;
    EXPECT_TRUE(keys.Keys().empty());
}
#endif

}  // namespace
