/*
 * Writes text to a C stream with a flush each time, and latches the first failure so that later
 * calls return false without touching the stream.
 */
#include "cli/OutputStream.h"

#include <cerrno>
#include <csignal>

bool TOutputStream::Write(const std::string& text) {
    if (FFailed || FFile == nullptr) return false;
    if (BeforeWrite) BeforeWrite();
    errno = 0;
    const size_t written = std::fwrite(text.data(), 1, text.size(), FFile);
    if (written == text.size() && std::fflush(FFile) == 0) return true;
    FFailed = true;
    // A short write may leave errno at 0; EIO then stands in.
    FErrno = errno != 0 ? errno : EIO;
    std::clearerr(FFile);
    return false;
}

void IgnoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
