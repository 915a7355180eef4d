/*
 * Judges an image by its signature text and refuses at the first check that fails.
 * VerifyImageSignature parses the text, picks the key by its id, verifies the image's digest, then
 * the trusted comment, and only then reads the comment's words, so no kind or file name is
 * believed before its signature holds. ReadSignatureFile and FileNameOf produce the text and the
 * bare name it takes. Facts are filled only in an accepting verdict.
 */
#include "procedures/ImageSignature.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "procedures/MinisignFormat.h"

namespace {

constexpr size_t LargestSignatureFile = 16 * 1024;

// Splits at whitespace and then at the first '=', so "file=a=b" gives file the value "a=b". Words
// without '=' are skipped, a repeated name keeps its first value, and a value ends at a space.
std::map<std::string, std::string> WordsOf(const std::string& comment) {
    std::map<std::string, std::string> words;
    std::istringstream stream(comment);
    std::string word;
    while (stream >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) words.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
    return words;
}

TSignatureVerdict Refused(const std::string& message) { return {false, message, {}}; }

}  // namespace

TSignatureVerdict VerifyImageSignature(const std::vector<uint8_t>& image, const std::string& signatureText,
                                       const std::optional<std::string>& kind, const std::string& fileName,
                                       const TTrustedKeys& keys) {
    std::string error;
    const std::optional<TMinisignSignature> signature = ParseMinisignSignature(signatureText, error);
    if (!signature) return Refused("the signature file is unreadable: " + error);
    if (signature->Algorithm == LegacyAlgorithm)
        return Refused(
            "the signature is in minisign's legacy form, which is not accepted; sign the image again "
            "with minisign 0.10 or later (its default, pre-hashed form)");
    if (signature->Algorithm != PrehashedAlgorithm)
        return Refused("the signature file is unreadable: its algorithm is not minisign's Ed25519");
    const std::string keyId = KeyIdText(signature->KeyId);
    // Revocation is tested before trust, so a revoked id gets this message whether or not Find
    // would return a key for it.
    if (keys.IsRevoked(signature->KeyId)) return Refused("the key " + keyId + " that signed the image is revoked");
    const TTrustedKey* key = keys.Find(signature->KeyId);
    if (!key)
        return Refused("the key " + keyId + " that signed the image is not trusted (--info lists the trusted keys)");

    // In the pre-hashed form the signed message is the 64-byte digest, not the image itself.
    const TBlake2b512 digest = Blake2b512(image.data(), image.size());
    if (!VerifyEd25519(key->Key.Key, digest.data(), digest.size(), signature->Signature))
        return Refused(
            "the signature does not match the image: the image was changed after it was signed, or the "
            "signature is another file's");
    // The trusted comment is signed together with the signature above.
    std::vector<uint8_t> signedComment(signature->Signature.begin(), signature->Signature.end());
    // The signed message is the signature's bytes followed by the comment's, so a comment taken
    // from another image's signature fails here.
    signedComment.insert(signedComment.end(), signature->TrustedComment.begin(), signature->TrustedComment.end());
    if (!VerifyEd25519(key->Key.Key, signedComment.data(), signedComment.size(), signature->GlobalSignature))
        return Refused("the trusted comment does not match its signature: it was changed after signing");

    const std::map<std::string, std::string> words = WordsOf(signature->TrustedComment);
    // An absent word reads as empty: a missing file word is refused just as "file=" is, while a
    // missing version is passed on as empty.
    const auto word = [&words](const char* name) {
        const auto found = words.find(name);
        return found == words.end() ? std::string() : found->second;
    };
    const std::string signedKind = word("kavrin-image");
    if (signedKind != FirmwareImageKind && signedKind != SettingsResetImageKind)
        return Refused(
            "the trusted comment does not say which image this is (kavrin-image=firmware or "
            "kavrin-image=settings-reset)");
    if (kind && signedKind != *kind)
        return Refused("the image is signed as a " + signedKind + " image, not as a " + *kind + " image");
    const std::string signedFile = word("file");
    if (signedFile.empty()) return Refused("the trusted comment names no file (file=NAME)");
    // The comparison is exact, including case, so a renamed image is refused although its bytes
    // still verify.
    if (signedFile != fileName) return Refused("the image is signed as " + signedFile + ", not as " + fileName);

    return {true, {}, {keyId, key->Source, signedKind, word("version"), signature->TrustedComment}};
}

std::string DigestText(const TBlake2b512& digest) {
    std::string text;
    for (uint8_t byte : digest) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
        text += digits;
    }
    return text;
}

std::string SignaturePathFor(const std::string& imagePath) { return imagePath + ".minisig"; }

std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadSignatureFile(const std::string& path, std::string& text, std::string& error) {
    // Cleared first, so an ENOENT left by an earlier call is not reported as a missing signature
    // file.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = errno == ENOENT ? "no signature file " + path
                                : "the signature file " + path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    // One byte more than the limit is requested, so a larger file shows itself without being read
    // whole. A shorter file sets only eofbit and failbit, which is why bad() is the test for a
    // read error.
    text.assign(LargestSignatureFile + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    if (file.bad()) {
        error = "the signature file " + path + " cannot be read";
        return false;
    }
    if (text.size() > LargestSignatureFile) {
        error = "the signature file " + path + " is unreadable: too large for a signature file";
        return false;
    }
    return true;
}
