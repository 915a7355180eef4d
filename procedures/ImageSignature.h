// Whether an image file is one its maker signed: a minisign signature (Ed25519 over the
// BLAKE2b-512 of the image) by a trusted, unrevoked key, whose trusted comment says which image
// it is and under which file name, as "kavrin-image=firmware version=2.26 file=build-2.26.hex".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "procedures/SignatureCrypto.h"
#include "procedures/TrustedKeys.h"

// The kinds of image, as the trusted comment's "kavrin-image" word names them.
constexpr const char* FirmwareImageKind = "firmware";
constexpr const char* SettingsResetImageKind = "settings-reset";

// What a good signature establishes about the image.
struct TVerifiedFacts {
    std::string KeyId;      // as minisign prints it
    std::string KeySource;  // "built-in primary", "built-in backup" or "local FILE"
    std::string Kind;       // the trusted comment's kavrin-image
    std::string Version;    // its version; empty when it names none
    std::string TrustedComment;
};

struct TSignatureVerdict {
    bool Ok = false;
    std::string Message;  // why it is refused, in a few words a release engineer can act on
    TVerifiedFacts Facts;
};

// Checks the signature text against exactly these image bytes. kind is the image the caller will
// send it as (nullopt: either kind, for a check without an upload); fileName is the image file's
// own name, without its folder.
TSignatureVerdict VerifyImageSignature(const std::vector<uint8_t>& image, const std::string& signatureText,
                                       const std::optional<std::string>& kind, const std::string& fileName,
                                       const TTrustedKeys& keys);

// The digest every record gives of the bytes sent, in lower-case hex.
std::string DigestText(const TBlake2b512& digest);

// The signature file beside an image: the image's path with ".minisig" after it.
std::string SignaturePathFor(const std::string& imagePath);
// The file's own name, after the last '/' (or '\' on Windows).
std::string FileNameOf(const std::string& path);

// Reads a signature file (a few hundred bytes; larger ones are not signature files).
bool ReadSignatureFile(const std::string& path, std::string& text, std::string& error);
