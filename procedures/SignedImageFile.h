// An image file as the upload will send it: read once, its minisign signature checked over exactly
// the bytes read (unless the caller was told to skip the check), then the Intel HEX check over
// the same bytes. Nothing reads the file again, so a file replaced afterwards changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "procedures/ImageFile.h"
#include "procedures/ImageSignature.h"
#include "procedures/TrustedKeys.h"

struct TImageFileRequest {
    std::string Path;
    std::string SignaturePath;        // empty: the image's path with ".minisig" after it
    bool Unsigned = false;            // send it without a signature check
    std::optional<std::string> Kind;  // FirmwareImageKind or SettingsResetImageKind; nullopt: either
};

class TSignedImageFile {
public:
    // On failure returns false and a message that begins with the image file's path.
    bool Load(const TImageFileRequest& request, const TTrustedKeys& keys, std::string& error);

    const TImageFile& File() const { return FFile; }
    bool Verified() const { return FVerified; }
    const TVerifiedFacts& Facts() const { return FFacts; }

    // Called once the bytes are read and verified, before the Intel HEX check: the tests replace
    // the file on disk here.
    std::function<void(const std::string& path)> AfterVerify;

private:
    TImageFile FFile;
    bool FVerified = false;
    TVerifiedFacts FFacts;
};
