/*
 * Runs the bridge script as a child process and learns its port name from the first line it
 * prints. Start() and StartEcho() only choose arguments; Launch() makes the pipes, spawns the
 * child and waits for that line. The pid and two pipe ends are the state shared with Stop(), which
 * releases what is set and puts it back to -1, so calling it twice or after a failed start does no
 * harm. Launch() overwrites all three, so call Stop() before starting again.
 */
#include "DeviceServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "FirstLine.h"

extern char** environ;

namespace kavrin::sim::test {
namespace {

// ser2net takes a few seconds to listen (it tries to start its service announcements first); a
// loaded machine gets much more.
constexpr int StartTimeoutMs = 30000;

}  // namespace

DeviceServer::~DeviceServer() { Stop(); }

bool DeviceServer::Start(const std::string& device, Kind kind, unsigned rate) {
    std::vector<std::string> args = {"--device", device, "--rate", std::to_string(rate)};
    if (kind == Kind::RawTcp) args.push_back("--raw");
    return Launch(args);
}

bool DeviceServer::StartEcho() { return Launch({"--echo"}); }

bool DeviceServer::Launch(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KAVRIN_PYTHON, KAVRIN_SER2NET_BRIDGE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so `all` must stay unchanged until posix_spawn
    // has returned.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    int lifeline[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        FError = "pipe failed";
        return false;
    }
    if (pipe2(lifeline, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        FError = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a child that dies gives end of file at once
    // instead of a 30-second timeout.
    close(out[1]);
    close(lifeline[0]);
    // Stored before the result is checked, so that Stop() closes them after a failed spawn too.
    FStdoutFd = out[0];
    FLifelineFd = lifeline[1];
    if (spawned != 0) {
        FPid = -1;
        FError = "cannot start " + all[1];
        return false;
    }

    // The first line on stdout is the port name, printed once the server listens.
    switch (ReadFirstLine(FStdoutFd, StartTimeoutMs, FPortName)) {
        case FirstLineResult::Read: return true;
        case FirstLineResult::TimedOut: FError = "the device server did not start listening"; return false;
        case FirstLineResult::Ended:
            FError = "the device server's bridge ended before it was ready (is ser2net installed?)";
            return false;
    }
    return false;
}

void DeviceServer::Kill() {
    if (FPid >= 0) kill(FPid, SIGUSR1);
}

void DeviceServer::Stop() {
    if (FPid >= 0) {
        kill(FPid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Looks every 5 ms for up to 10 seconds, then kills the child; the second waitpid reaps
        // it.
        while (waitpid(FPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(FPid, SIGKILL);
                waitpid(FPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FPid = -1;
    }
    if (FStdoutFd >= 0) close(FStdoutFd);
    if (FLifelineFd >= 0) close(FLifelineFd);
    FStdoutFd = FLifelineFd = -1;
}

}  // namespace kavrin::sim::test
