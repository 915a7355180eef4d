/*
 * Runs the simulator as a child process for a test, with its port link and event log in a
 * temporary folder of its own. Start returns once the child has printed its port path, which the
 * test then opens. Progress is followed by rereading the event log. A pid_ of -1 means there is no
 * child to signal or wait for, and the destructor ends one that still runs before it deletes the
 * folder.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace kavrin::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

SimProcess::SimProcess() {
    // mkdtemp replaces the X's in place. If it fails, folder_ stays empty and Start reports that.
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

SimProcess::~SimProcess() {
    Stop();
    if (stdoutFd_ >= 0) close(stdoutFd_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string SimProcess::Path(const std::string& name) const { return folder_ + "/" + name; }

bool SimProcess::Start(const std::vector<std::string>& args) {
    if (folder_.empty()) {
        error_ = "no temporary folder";
        return false;
    }
    std::vector<std::string> all = {KAVRIN_SIM_BINARY, "--link", Path("port"), "--events", Path("events.jsonl")};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer to the strings in `all`, which must not change until the process is
    // spawned.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC closes both pipe ends in the child when it executes the program; the copy made as
    // its stdout stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 once the child is gone, instead of
    // waiting for more.
    close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];
    if (spawned != 0) {
        pid_ = -1;
        error_ = "cannot start " + all[0];
        return false;
    }

    // The first line on stdout is the port path, printed once it is ready.
    std::string line;
    const auto start = Clock::now();
    constexpr double kStartTimeout = 10.0;  // generous: sanitizer builds start slowly
    while (line.find('\n') == std::string::npos) {
        const double left = kStartTimeout - SecondsSince(start);
        pollfd p{stdoutFd_, POLLIN, 0};
        // The 10 s cover the whole wait, not each read. The added 1 ms keeps a remainder such as
        // 0.0004 s from becoming a zero wait.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) {
            error_ = "no port path printed";
            return false;
        }
        char buffer[256];
        const ssize_t got = read(stdoutFd_, buffer, sizeof buffer);
        if (got <= 0) {
            error_ = "simulator exited before it was ready";
            return false;
        }
        line.append(buffer, static_cast<size_t>(got));
    }
    portPath_ = line.substr(0, line.find('\n'));
    return true;
}

bool SimProcess::WaitExit(double timeoutSeconds, int& status) {
    if (pid_ < 0) return false;
    const auto start = Clock::now();
    while (true) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The child has been reaped and its pid may be reused, so it must not be signalled
            // again.
            pid_ = -1;
            return true;
        }
        if (done < 0 || SecondsSince(start) > timeoutSeconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool SimProcess::WaitForReceived(long long total, double timeoutSeconds) const {
    const auto start = Clock::now();
    while (true) {
        long long received = 0;
        for (const LoggedEvent& event : Events()) {
            if (event.Is("rx")) received += event.Int("len");
        }
        if (received >= total) return true;
        if (SecondsSince(start) > timeoutSeconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string SimProcess::EventDump() const {
    constexpr size_t kShown = 160;  // enough to see what happened, not every byte
    std::string text = "event log:\n";
    for (const LoggedEvent& event : Events()) text += event.Raw().substr(0, kShown) + "\n";
    return text;
}

bool SimProcess::StopCleanly() {
    if (pid_ < 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitExit(10.0, status)) return false;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target has gone still counts as left behind.
    const bool linkGone = lstat(portPath_.c_str(), &st) != 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && linkGone;
}

void SimProcess::Stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitExit(10.0, status)) {
        // SIGKILL can't be caught or ignored, so the wait that follows needs no time limit.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

}  // namespace kavrin::sim::test
