#include "SimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FirstLine.h"

extern char** environ;

namespace kavrin::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

SimProcess::SimProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) FFolder = pattern;
}

SimProcess::~SimProcess() {
    Stop();
    if (FStdoutFd >= 0) close(FStdoutFd);
    if (!FFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
}

std::string SimProcess::Path(const std::string& name) const { return FFolder + "/" + name; }

bool SimProcess::Start(const std::vector<std::string>& args) {
    if (FFolder.empty()) {
        FError = "no temporary folder";
        return false;
    }
    std::vector<std::string> all = {KAVRIN_SIM_BINARY, "--link", Path("port"), "--events", Path("events.jsonl")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        FError = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    FStdoutFd = pipeFds[0];
    if (spawned != 0) {
        FPid = -1;
        FError = "cannot start " + all[0];
        return false;
    }
    // The simulator stands in for a receiver, which runs beside the PC whatever the PC is doing. It
    // tells each rate of the reset burst only by reading the line while that rate is set (a
    // pseudo-terminal carries no rate with its bytes), so on a machine busy with other tests it is
    // put ahead of them. Without the right to do so (not root) it runs as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(FPid), -10);

    // The first line on stdout is the port path, printed once it is ready.
    constexpr int StartTimeoutMs = 10000;  // generous: sanitizer builds start slowly
    switch (ReadFirstLine(FStdoutFd, StartTimeoutMs, FPortPath)) {
        case FirstLineResult::Read: return true;
        case FirstLineResult::TimedOut: FError = "no port path printed"; return false;
        case FirstLineResult::Ended: FError = "simulator exited before it was ready"; return false;
    }
    return false;
}

bool SimProcess::WaitExit(double timeoutSeconds, int& status) {
    if (FPid < 0) return false;
    const auto start = Clock::now();
    while (true) {
        const pid_t done = waitpid(FPid, &status, WNOHANG);
        if (done == FPid) {
            FPid = -1;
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
    constexpr size_t Shown = 160;  // enough to see what happened, not every byte
    // The start (boot-mode entry) and the end (how it ended) tell the story; an upload between them
    // is thousands of lines alike.
    constexpr size_t Head = 300, Tail = 200;
    const std::vector<LoggedEvent> events = Events();
    std::string text = "event log:\n";
    for (size_t i = 0; i < events.size(); ++i) {
        if (i == Head && events.size() > Head + Tail) {
            text += "... " + std::to_string(events.size() - Head - Tail) + " events left out ...\n";
            i = events.size() - Tail;
        }
        text += events[i].Raw().substr(0, Shown) + "\n";
    }
    return text;
}

bool SimProcess::StopCleanly() {
    if (FPid < 0) return false;
    kill(FPid, SIGTERM);
    int status = 0;
    if (!WaitExit(10.0, status)) return false;
    struct stat st {};
    const bool linkGone = lstat(FPortPath.c_str(), &st) != 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && linkGone;
}

void SimProcess::Pause() {
    if (FPid < 0 || kill(FPid, SIGSTOP) != 0) return;
    // kill() returns before the stop takes effect; the stop is certain once waitpid reports it.
    int status = 0;
    if (waitpid(FPid, &status, WUNTRACED) == FPid && !WIFSTOPPED(status)) FPid = -1;  // it had ended
}

void SimProcess::Resume() {
    if (FPid >= 0) kill(FPid, SIGCONT);
}

void SimProcess::Stop() {
    if (FPid < 0) return;
    kill(FPid, SIGTERM);
    kill(FPid, SIGCONT);  // a paused one takes the SIGTERM only once it runs again
    int status = 0;
    if (!WaitExit(10.0, status)) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
        FPid = -1;
    }
}

}  // namespace kavrin::sim::test
