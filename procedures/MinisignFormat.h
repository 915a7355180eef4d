// The file formats of minisign: a signature file (four lines: an untrusted comment, the
// signature, the trusted comment, the signature over signature and trusted comment) and a public
// key (one base64 line, in a file after an untrusted comment). Parsing only; the checks are the
// caller's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "procedures/SignatureCrypto.h"

using TKeyId = std::array<uint8_t, 8>;

// As minisign prints a key id: sixteen upper-case hex digits.
std::string KeyIdText(const TKeyId& id);
std::optional<TKeyId> KeyIdFromText(const std::string& text);

// "ED": Ed25519 over the BLAKE2b-512 of the file. "Ed": the legacy form over the file itself.
constexpr const char* PrehashedAlgorithm = "ED";
constexpr const char* LegacyAlgorithm = "Ed";

struct TMinisignSignature {
    std::string Algorithm;  // two characters
    TKeyId KeyId{};
    TEd25519Signature Signature{};
    std::string TrustedComment;  // without the "trusted comment: " prefix
    TEd25519Signature GlobalSignature{};
};

// Reads a signature file's text; on failure returns nothing and says what is wrong.
std::optional<TMinisignSignature> ParseMinisignSignature(const std::string& text, std::string& error);

struct TMinisignPublicKey {
    TKeyId KeyId{};
    TEd25519PublicKey Key{};
};

// One public key in base64, as `minisign -G` prints it and writes it on a .pub file's second line.
std::optional<TMinisignPublicKey> ParseMinisignPublicKey(const std::string& base64);
// A .pub file's text: the untrusted comment line is optional.
std::optional<TMinisignPublicKey> ParseMinisignPublicKeyFile(const std::string& text);
