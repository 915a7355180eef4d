#include "procedures/ImageFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "procedures/IntelHexCheck.h"

namespace {

// A file larger than any image the upload can count is refused before it is read in full, so a
// huge or endless file cannot exhaust memory.
constexpr size_t LargestImageBytes = MaxIntelHexImageBytes;
constexpr size_t ReadChunkBytes = 64 * 1024;

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool ReadLimited(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    errno = 0;
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + ReadChunkBytes);
        const size_t got = std::fread(bytes.data() + had, 1, ReadChunkBytes, file.get());
        bytes.resize(had + got);
        if (bytes.size() > LargestImageBytes) {
            error = path + ": too large: at most " + std::to_string(LargestImageBytes) + " bytes can be uploaded";
            return false;
        }
        if (got < ReadChunkBytes) break;
    }
    if (std::ferror(file.get())) {
        error = path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    bytes.shrink_to_fit();
    return true;
}

}  // namespace

bool TImageFile::Read(const std::string& path, std::string& error) {
    FPath = path;
    if (ReadLimited(path, FBytes, error)) return true;
    FBytes.clear();
    return false;
}

bool TImageFile::CheckHex(std::string& error) {
    // A release engineer's file may have LF line ends; the upload sends each line with CR LF.
    IntelHexCheckOptions options;
    options.AllowLfLineEnds = true;
    const IntelHexCheckResult check = CheckIntelHexImage(FBytes.data(), FBytes.size(), options);
    if (check.Ok) return true;
    error = FPath + ": " + check.Message;
    FBytes.clear();
    return false;
}

TResourceBlock TImageFile::Block() const { return {FBytes.data(), static_cast<int32_t>(FBytes.size())}; }
