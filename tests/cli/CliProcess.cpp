#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

std::vector<std::string> TCliResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TCliProcess::~TCliProcess() {
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) close(FOut);
    if (FErr >= 0) close(FErr);
}

bool TCliProcess::Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KAVRIN_CLI_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Started from a test that may itself ignore or block signals: the program gets the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all_signals;
    sigemptyset(&none);
    sigemptyset(&all_signals);
    sigaddset(&all_signals, SIGINT);
    sigaddset(&all_signals, SIGTERM);
    sigaddset(&all_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    FOut = outPipe[0];
    FErr = errPipe[0];
    if (spawned != 0) FPid = -1;
    return spawned == 0;
}

bool TCliProcess::Collect(double waitSeconds) {
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    if (FOut < 0 && FErr < 0) return false;
    if (poll(fds, 2, static_cast<int>(waitSeconds * 1000)) <= 0) return true;
    int* const ends[2] = {&FOut, &FErr};
    std::string* const texts[2] = {&FResult.Out, &FResult.Err};
    for (int i = 0; i < 2; ++i) {
        if (*ends[i] < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = read(*ends[i], buffer, sizeof buffer);
        if (got > 0) {
            texts[i]->append(buffer, static_cast<size_t>(got));
        } else {
            close(*ends[i]);
            *ends[i] = -1;
        }
    }
    return FOut >= 0 || FErr >= 0;
}

bool TCliProcess::Reap(bool block) {
    if (FPid <= 0) return true;
    int status = 0;
    if (waitpid(FPid, &status, block ? 0 : WNOHANG) != FPid) return false;
    FPid = -1;
    FResult.Exited = WIFEXITED(status);
    FResult.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool TCliProcess::WaitFor(const std::function<bool(const TCliResult&)>& condition, double timeoutSeconds) {
    const auto start = Clock::now();
    while (!condition(FResult)) {
        if (SecondsSince(start) > timeoutSeconds) return false;
        if (!Collect(0.05)) return condition(FResult);
    }
    return true;
}

void TCliProcess::CloseOut() {
    if (FOut < 0) return;
    close(FOut);
    FOut = -1;
}

void TCliProcess::Signal(int signalNumber) {
    if (FPid > 0) kill(FPid, signalNumber);
}

TCliResult TCliProcess::Finish(double timeoutSeconds) {
    const auto start = Clock::now();
    while (SecondsSince(start) < timeoutSeconds && Collect(0.05)) {}
    while (!Reap(false)) {
        if (SecondsSince(start) > timeoutSeconds) {
            kill(FPid, SIGKILL);
            Reap(true);
            FResult.Exited = false;
            break;
        }
        Collect(0.01);
    }
    return FResult;
}

TCliResult RunCli(const std::vector<std::string>& args, double timeoutSeconds) {
    TCliProcess process;
    if (!process.Start(args)) return {};
    return process.Finish(timeoutSeconds);
}
