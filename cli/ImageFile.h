// An Intel HEX image read from disk for --firmware-file or --reset-file. It comes from outside, so
// it is read with a size limit and checked record by record before the port is touched; it then
// stays in memory for the whole run and is handed out in place, as a built-in image is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/EmbeddedImages.h"

class TImageFile {
public:
    // Reads and checks the file. On failure returns false and a message that names the file and,
    // for a bad record, its line.
    bool Load(const std::string& path, std::string& error);

    TResourceBlock Block() const;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::vector<uint8_t> FBytes;
};
