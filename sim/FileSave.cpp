/*
 * Replaces a file in one step by writing a sibling file first and renaming it over the target.
 */
#include "FileSave.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavrin::sim {

bool SaveFile(const std::string& path, const std::string& content, std::string& error) {
    // The process id keeps two processes from sharing one temporary file.
    const std::string temporary = path + ".part" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Buffered bytes may only be written out by fclose, so its result counts as well.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Built before remove, which may change errno.
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kavrin::sim
