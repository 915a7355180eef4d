// kavrin-hexcheck: checks Intel HEX images fully before the build embeds them, so a damaged or
// wrongly formatted image stops the build instead of failing on a receiver after a long upload.
//
//   kavrin-hexcheck [--allow-lf] [--max-data-bytes N] FILE...
//
// Silent when every file is sound; otherwise names each bad file with its line and exits 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "procedures/IntelHexCheck.h"

namespace {

const char ProgramName[] = "kavrin-hexcheck";

// Reads at most limit + 1 bytes, so a huge file is noticed without being read whole.
bool ReadAtMost(const char* path, size_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    while (bytes.size() <= limit) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "read error";
    return !failed;
}

int Usage() {
    std::fprintf(stderr, "usage: %s [--allow-lf] [--max-data-bytes N] FILE...\n", ProgramName);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    IntelHexCheckOptions options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--allow-lf") {
            options.AllowLfLineEnds = true;
        } else if (argument == "--max-data-bytes" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 255) return Usage();
            options.MaxDataBytes = static_cast<int>(value);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) return Usage();

    int status = 0;
    for (const char* path : files) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadAtMost(path, MaxIntelHexImageBytes, bytes, error)) {
            std::fprintf(stderr, "%s: %s: cannot read: %s\n", ProgramName, path, error.c_str());
            status = 1;
            continue;
        }
        if (bytes.size() > MaxIntelHexImageBytes) {
            std::fprintf(stderr, "%s: %s: larger than %zu bytes, too large to upload\n", ProgramName, path,
                         MaxIntelHexImageBytes);
            status = 1;
            continue;
        }
        const IntelHexCheckResult result = CheckIntelHexImage(bytes.data(), bytes.size(), options);
        if (!result.Ok) {
            std::fprintf(stderr, "%s: %s: %s\n", ProgramName, path, result.Message.c_str());
            status = 1;
        }
    }
    return status;
}
