/*
 * Runs a program as a child and turns its output into lines: Start makes both pipes non-blocking,
 * ReadInto moves their bytes into a buffer, and Next and Rest take the lines out. Wait reaps the
 * child.
 */
#include "cli/fleet/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/fleet/Spawn.h"

bool TLineBuffer::Next(std::string& line) {
    const size_t end = FPending.find('\n');
    if (end == std::string::npos) return false;
    line = FPending.substr(0, end);
    FPending.erase(0, end + 1);
    return true;
}

// Gives the text left without a line feed; called before Next returns false, it would hand out
// several lines as one.
bool TLineBuffer::Rest(std::string& line) {
    if (FPending.empty()) return false;
    line.swap(FPending);
    FPending.clear();
    return true;
}

TChildProcess::~TChildProcess() {
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) close(FOut);
    if (FErr >= 0) close(FErr);
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    TSpawned spawned;
    if (!SpawnWithPipes(program, args, true, spawned, error)) return false;
    FPid = spawned.Pid;
    FOut = spawned.Out;
    FErr = spawned.Err;
    fcntl(FOut, F_SETFL, O_NONBLOCK);
    fcntl(FErr, F_SETFL, O_NONBLOCK);
    return true;
}

bool TChildProcess::ReadInto(int& fd, TLineBuffer& buffer) {
    if (fd < 0) return false;
    char data[4096];
    for (;;) {
        const ssize_t got = read(fd, data, sizeof data);
        if (got > 0) {
            buffer.Add(data, static_cast<size_t>(got));
            continue;
        }
        // EAGAIN means empty but still open. End of file or another error closes the pipe, and the
        // -1 makes later calls return false at once.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        close(fd);
        fd = -1;
        return false;
    }
}

void TChildProcess::Signal(int signalNumber) {
    if (FPid > 0) kill(FPid, signalNumber);
}

int TChildProcess::Wait() {
    int status = 0;
    while (FPid > 0 && waitpid(FPid, &status, 0) < 0 && errno == EINTR) {}
    // Once reaped, the pid may go to another process, so Signal and the destructor must no longer
    // use it.
    FPid = -1;
    return status;
}

std::string OwnProgramPath() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, hence the explicit length below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "kavrin-upgrade-cli";
    return std::string(path, static_cast<size_t>(length));
}
