/*
 * Turns the text of minisign's signature and public key files into plain structures, and key ids
 * into hex and back. Text is split into lines, the comment lines are recognised by their prefix,
 * and the base64 lines are decoded and cut into fields at fixed offsets. A decoded line must have
 * exactly the length of its fields, so the copies stay within it. No signature is verified here.
 */
#include "procedures/MinisignFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "procedures/Base64.h"

namespace {

constexpr const char* UntrustedPrefix = "untrusted comment: ";
constexpr const char* TrustedPrefix = "trusted comment: ";
// The longest line a signature file of minisign has is its trusted comment.
constexpr size_t LongestComment = 8192;

// The lines of a text, each without its CR LF or LF; a last line without a line end counts.
std::vector<std::string> LinesOf(const std::string& text) {
    // "a\r\nb" gives "a" and "b", and a final line end adds no empty line. An empty line in the
    // middle is kept, which the line counts below rely on.
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const char* prefix) {
    // compare stops at the end of a shorter text, which then differs from the prefix, so no length
    // check is needed.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

std::string KeyIdText(const TKeyId& id) {
    // minisign reads the eight bytes as a little-endian number and prints it in hex without leading zeros.
    uint64_t number = 0;
    // Runs from the last byte to the first, since the last is the most significant: A2 01 followed
    // by six zero bytes prints as 1A2.
    for (size_t i = id.size(); i-- > 0;) number = number << 8 | id[i];
    char digits[17];
    std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(number));
    return digits;
}

std::optional<TKeyId> KeyIdFromText(const std::string& text) {
    // As minisign prints it, or padded with leading zeros to sixteen digits.
    if (text.empty() || text.size() > 16) return std::nullopt;
    // stoull alone would accept a sign, leading spaces or 0x. With hex digits only and at most
    // sixteen of them, it can neither fail nor overflow.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    uint64_t number = std::stoull(text, nullptr, 16);
    TKeyId id{};
    for (uint8_t& byte : id) {
        byte = static_cast<uint8_t>(number & 0xFF);
        number >>= 8;
    }
    return id;
}

std::optional<TMinisignSignature> ParseMinisignSignature(const std::string& text, std::string& error) {
    const std::vector<std::string> lines = LinesOf(text);
    // Empty lines after the fourth are tolerated; any other extra text refuses the file.
    if (lines.size() < 4 || (lines.size() > 4 && !std::all_of(lines.begin() + 4, lines.end(),
                                                              [](const std::string& line) { return line.empty(); }))) {
        error = "not a minisign signature file (it has " + std::to_string(lines.size()) + " lines, not 4)";
        return std::nullopt;
    }
    if (!StartsWith(lines[0], UntrustedPrefix) || !StartsWith(lines[2], TrustedPrefix)) {
        error = "not a minisign signature file (the comment lines are missing)";
        return std::nullopt;
    }
    TMinisignSignature signature;
    const std::optional<std::vector<uint8_t>> first = DecodeBase64(lines[1]);
    // The line holds two algorithm characters, the eight-byte key id and the signature, in that
    // order.
    if (!first || first->size() != 2 + signature.KeyId.size() + signature.Signature.size()) {
        error = "the signature line is not a minisign signature";
        return std::nullopt;
    }
    // Any two characters are accepted here; the caller has to compare them with PrehashedAlgorithm
    // and LegacyAlgorithm to know what was signed.
    signature.Algorithm.assign(first->begin(), first->begin() + 2);
    std::copy_n(first->begin() + 2, signature.KeyId.size(), signature.KeyId.begin());
    std::copy_n(first->begin() + 2 + signature.KeyId.size(), signature.Signature.size(), signature.Signature.begin());
    // Kept exactly as written, spaces included, because the global signature covers these bytes
    // and a trimmed comment would no longer match it.
    signature.TrustedComment = lines[2].substr(std::char_traits<char>::length(TrustedPrefix));
    if (signature.TrustedComment.size() > LongestComment) {
        error = "the trusted comment is longer than " + std::to_string(LongestComment) + " characters";
        return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> global = DecodeBase64(lines[3]);
    if (!global || global->size() != signature.GlobalSignature.size()) {
        error = "the trusted comment's signature line is not a minisign signature";
        return std::nullopt;
    }
    std::copy(global->begin(), global->end(), signature.GlobalSignature.begin());
    return signature;
}

std::optional<TMinisignPublicKey> ParseMinisignPublicKey(const std::string& base64) {
    TMinisignPublicKey key;
    const std::optional<std::vector<uint8_t>> bytes = DecodeBase64(base64);
    // An exact length also makes the two index reads below valid.
    if (!bytes || bytes->size() != 2 + key.KeyId.size() + key.Key.size()) return std::nullopt;
    // A key carries "Ed" even when its signatures are of the prehashed "ED" kind, so this is not
    // compared with a signature's algorithm.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    std::copy_n(bytes->begin() + 2, key.KeyId.size(), key.KeyId.begin());
    std::copy_n(bytes->begin() + 2 + key.KeyId.size(), key.Key.size(), key.Key.begin());
    return key;
}

std::optional<TMinisignPublicKey> ParseMinisignPublicKeyFile(const std::string& text) {
    std::vector<std::string> lines = LinesOf(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (!lines.empty() && StartsWith(lines[0], UntrustedPrefix)) lines.erase(lines.begin());
    // Exactly one line may remain, so a second key, or an empty line between comment and key,
    // makes the file invalid. A bare base64 line passes.
    if (lines.size() != 1) return std::nullopt;
    return ParseMinisignPublicKey(lines[0]);
}
