/*
 * Plays the far end of a serial line through the master side of a pseudo-terminal and keeps a
 * terminal descriptor of its own for queries and settings. The constructor reports no error, so
 * Ready has to be asked first. Reading and waiting are bounded by steady-clock deadlines and
 * return what was reached by then. After HangUp the master is gone, and only the calls on the
 * terminal descriptor still work.
 */
#include "tests/pty_comm/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/pty_comm/TerminalLineRate.h"

namespace {

using TClock = std::chrono::steady_clock;

int RemainingMs(TClock::time_point deadline) {
    // Rounded up, so 0.4 ms left still waits 1 ms instead of spinning. A passed deadline gives 0,
    // since a negative time-out would make poll wait forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TPtyPair::TPtyPair() {
    if (openpty(&FMaster, &FTerminal, nullptr, nullptr, nullptr) != 0) return;
    // Programs started by a test would otherwise inherit the descriptors and keep the line from
    // hanging up.
    fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    fcntl(FTerminal, F_SETFD, FD_CLOEXEC);
    char path[128] = {};
    if (ttyname_r(FTerminal, path, sizeof path) == 0) FTerminalPath = path;
}

TPtyPair::~TPtyPair() {
    if (FTerminal >= 0) close(FTerminal);
    if (FMaster >= 0) close(FMaster);
}

void TPtyPair::WriteToPort(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(FMaster, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        // Any other failure ends the write silently; a test notices it only by the bytes that do
        // not arrive.
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

std::string TPtyPair::ReadFromPort(size_t count, std::chrono::milliseconds limit) {
    const auto deadline = TClock::now() + limit;
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < count) {
        pollfd entry{FMaster, POLLIN, 0};
        if (poll(&entry, 1, RemainingMs(deadline)) <= 0 || !(entry.revents & POLLIN)) break;
        // Never takes more than was asked for, so later bytes stay queued for the next call.
        const size_t wanted = std::min(sizeof chunk, count - bytes.size());
        const ssize_t got = read(FMaster, chunk, wanted);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

bool TPtyPair::WaitForInputAtPort(size_t count, std::chrono::milliseconds limit) {
    const auto deadline = TClock::now() + limit;
    for (;;) {
        int waiting = 0;
        // FIONREAD counts the waiting bytes without consuming them, so the port can still read
        // them.
        if (ioctl(FTerminal, FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) >= count) return true;
        if (TClock::now() >= deadline) return false;
        pollfd entry{FTerminal, POLLIN, 0};
        poll(&entry, 1, 1);
    }
}

void TPtyPair::HangUp() {
    if (FMaster >= 0) close(FMaster);
    // Keeps the destructor from closing the number again, which by then may belong to another
    // file.
    FMaster = -1;
}

termios TPtyPair::LineSettings() const {
    termios settings{};
    tcgetattr(FMaster, &settings);
    return settings;
}

uint32_t TPtyPair::LineRate() const { return TerminalLineRate(FMaster); }

void TPtyPair::ChangeDeviceSettings(const std::function<void(termios&)>& change) {
    termios settings{};
    tcgetattr(FTerminal, &settings);
    change(settings);
    tcsetattr(FTerminal, TCSANOW, &settings);
}

bool TPtyPair::LineIsLocked() const {
    // A flock lock belongs to the open file, not the process, so this descriptor conflicts with a
    // port's separate open even inside one process. A lock gained by the probe is released at
    // once.
    if (flock(FTerminal, LOCK_EX | LOCK_NB) == 0) {
        flock(FTerminal, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}
