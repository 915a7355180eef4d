/*
 * Runs a child program and gathers its stdout and stderr through two pipes read by one poll loop.
 * Start fills the pid and both descriptors, and -1 in any of them means closed or already reaped,
 * which the other methods test before acting. WaitFor and Finish both read through Collect, so
 * text accumulates in one result from start to end.
 */
#include "tests/cli/CliProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "cli/fleet/Spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

// A blank line is kept and a last line without a newline still counts: "a\n\nb" gives "a", "" and
// "b".
std::vector<std::string> TCliResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TCliProcess::~TCliProcess() {
    if (FPid > 0) {
        // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie.
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) close(FOut);
    if (FErr >= 0) close(FErr);
}

bool TCliProcess::Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {Program};
    all.insert(all.end(), args.begin(), args.end());
    // Started from a test that may itself ignore or block signals: the program gets the defaults.
    TSpawned spawned;
    std::string error;
    if (!SpawnWithPipes(all[0], all, false, spawned, error)) return false;
    FPid = spawned.Pid;
    FOut = spawned.Out;
    FErr = spawned.Err;
    return true;
}

bool TCliProcess::Collect(double waitSeconds) {
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    if (FOut < 0 && FErr < 0) return false;
    // Seconds become milliseconds, 0.05 giving 50. A timeout or an interrupted poll reads nothing
    // and reports the pipes as still open.
    if (poll(fds, 2, static_cast<int>(waitSeconds * 1000)) <= 0) return true;
    int* const ends[2] = {&FOut, &FErr};
    std::string* const texts[2] = {&FResult.Out, &FResult.Err};
    for (int i = 0; i < 2; ++i) {
        // poll ignores a negative descriptor and leaves its revents at 0. A hang-up sets revents
        // too, so the read below meets the end of file and closes that end.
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
    // Forgetting the pid keeps Signal and the destructor from hitting an unrelated process that
    // reuses the number.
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

void TCliProcess::CloseErr() {
    if (FErr < 0) return;
    close(FErr);
    FErr = -1;
}

void TCliProcess::Signal(int signalNumber) {
    if (FPid > 0) kill(FPid, signalNumber);
}

TCliResult TCliProcess::Finish(double timeoutSeconds) {
    const auto start = Clock::now();
    // Both loops measure from the same start, so the limit covers output and exit together.
    while (SecondsSince(start) < timeoutSeconds && Collect(0.05)) {}
    while (!Reap(false)) {
        if (SecondsSince(start) > timeoutSeconds) {
            kill(FPid, SIGKILL);
            Reap(true);
            // Overrides what Reap stored, so a run past its limit never counts as exited.
            FResult.Exited = false;
            break;
        }
        Collect(0.01);
    }
    return FResult;
}

TCliResult RunCli(const std::vector<std::string>& args, double timeoutSeconds) {
    return RunCli(KAVRIN_CLI_BINARY, args, timeoutSeconds);
}

TCliResult RunCli(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds) {
    TCliProcess process;
    process.Program = program;
    // A failed start yields the default result: not exited, status -1, no output.
    if (!process.Start(args)) return {};
    return process.Finish(timeoutSeconds);
}
