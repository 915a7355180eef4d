#include "cli/fleet/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

bool TLineBuffer::Next(std::string& line) {
    const size_t end = FPending.find('\n');
    if (end == std::string::npos) return false;
    line = FPending.substr(0, end);
    FPending.erase(0, end + 1);
    return true;
}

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
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Its own process group, the signals' default actions and none blocked: a single run's start.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    const int spawned = posix_spawn(&FPid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    FOut = outPipe[0];
    FErr = errPipe[0];
    fcntl(FOut, F_SETFL, O_NONBLOCK);
    fcntl(FErr, F_SETFL, O_NONBLOCK);
    if (spawned != 0) {
        FPid = -1;
        error = std::strerror(spawned);
        return false;
    }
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
    FPid = -1;
    return status;
}

std::string OwnProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "kavrin-upgrade-cli";
    return std::string(path, static_cast<size_t>(length));
}
