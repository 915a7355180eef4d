// An Intel HEX image read from disk for --firmware-file or --reset-file. It comes from outside, so
// it is read once, with a size limit, and everything after works on those bytes in memory: the
// signature check, the record-by-record check and the upload. A file replaced on disk after the
// read changes nothing. It is handed out in place, as a built-in image is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/EmbeddedImages.h"

class TImageFile {
public:
    // Reads and checks the file. On failure returns false and a message that names the file and,
    // for a bad record, its line.
    bool Load(const std::string& path, std::string& error) { return Read(path, error) && CheckHex(error); }

    // The two steps of Load, for a caller that verifies the bytes in between.
    bool Read(const std::string& path, std::string& error);
    bool CheckHex(std::string& error);

    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    TResourceBlock Block() const;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::vector<uint8_t> FBytes;
};
