#include "PtyLink.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "LineSpeed.h"

namespace kavrin::sim {
namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

PtyLink::~PtyLink() { CloseMaster(); }

bool PtyLink::Create(const std::string& linkPath, unsigned initialBaud, std::string& error) {
    CloseMaster();
    FLinkPath = linkPath;
    int master = -1;
    int terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
        error = ErrnoText("openpty");
        return false;
    }
    char name[PATH_MAX];
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = ErrnoText("ptsname_r");
        close(master);
        close(terminal);
        return false;
    }
    FTerminalPath = name;
    // A fresh pty is cooked (echo, CR/LF translation). Make it raw once now,
    // from the terminal side, before anyone opens it; the master is never
    // reconfigured, since that would change the program's side. The terminal
    // fd is then closed again: holding it would hide the program's own close.
    struct termios tio {};
    if (tcgetattr(terminal, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(terminal, TCSANOW, &tio);
    }
    SetLineSpeed(terminal, initialBaud);
    close(terminal);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    FMaster = master;
    return FLinkPath.empty() || PlaceLink(error);
}

bool PtyLink::PlaceLink(std::string& error) {
    struct stat st {};
    if (lstat(FLinkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "refusing to replace " + FLinkPath + ": not a symbolic link";
        return false;
    }
    // Build the link aside and rename it over the old one, so the path never
    // points nowhere while being replaced.
    const std::string temporary = FLinkPath + ".new" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(FTerminalPath.c_str(), temporary.c_str()) != 0) {
        error = ErrnoText("symlink " + temporary);
        return false;
    }
    if (rename(temporary.c_str(), FLinkPath.c_str()) != 0) {
        error = ErrnoText("rename to " + FLinkPath);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PtyLink::CloseMaster() {
    if (FMaster >= 0) close(FMaster);
    FMaster = -1;
}

void PtyLink::RemoveLink() {
    if (FLinkPath.empty()) return;
    char target[PATH_MAX];
    const ssize_t len = readlink(FLinkPath.c_str(), target, sizeof target - 1);
    if (len < 0) return;
    target[len] = '\0';
    if (FTerminalPath == target) unlink(FLinkPath.c_str());
}

}  // namespace kavrin::sim
