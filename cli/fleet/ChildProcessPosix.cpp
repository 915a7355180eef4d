#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "cli/fleet/ChildProcess.h"
#include "cli/fleet/Spawn.h"

struct TChildProcess::TState {
    pid_t Pid = -1;
    int Out = -1;
    int Err = -1;
};

namespace {

bool ReadInto(int& fd, TLineBuffer& buffer) {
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

}  // namespace

TChildProcess::TChildProcess() : F(std::make_unique<TState>()) {}

TChildProcess::~TChildProcess() {
    if (F->Pid > 0) {
        kill(F->Pid, SIGKILL);
        waitpid(F->Pid, nullptr, 0);
    }
    if (F->Out >= 0) close(F->Out);
    if (F->Err >= 0) close(F->Err);
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    TSpawned spawned;
    if (!SpawnWithPipes(program, args, true, spawned, error)) return false;
    F->Pid = spawned.Pid;
    F->Out = spawned.Out;
    F->Err = spawned.Err;
    fcntl(F->Out, F_SETFL, O_NONBLOCK);
    fcntl(F->Err, F_SETFL, O_NONBLOCK);
    return true;
}

bool TChildProcess::ReadOut(TLineBuffer& buffer) { return ReadInto(F->Out, buffer); }

bool TChildProcess::ReadErr(TLineBuffer& buffer) { return ReadInto(F->Err, buffer); }

bool TChildProcess::PipesClosed() const { return F->Out < 0 && F->Err < 0; }

// The second goes out as SIGTERM: a second SIGINT sent while a busy run has not yet taken the first
// would merge with it, and that run would only cancel after its current step. A run takes either
// signal alike, and any second one ends it at once.
void TChildProcess::PassOnInterrupt(int count) {
    if (F->Pid > 0) kill(F->Pid, count == 1 ? SIGINT : SIGTERM);
}

TChildEnd TChildProcess::Wait() {
    int status = 0;
    while (F->Pid > 0 && waitpid(F->Pid, &status, 0) < 0 && errno == EINTR) {}
    F->Pid = -1;
    TChildEnd end;
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        // A run interrupted before it had taken over its signals ends by the signal itself.
        end.Kind = number == SIGINT || number == SIGTERM ? TChildEnd::TKind::Interrupted : TChildEnd::TKind::Crashed;
        end.Cause = "signal " + std::to_string(number) + " (" + strsignal(number) + ")";
    } else {
        end.ExitCode = WEXITSTATUS(status);
    }
    return end;
}

std::vector<size_t> WaitForOutput(const std::vector<TChildProcess*>& children, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    for (const TChildProcess* child : children) {
        fds.push_back({child->F->Out, POLLIN, 0});
        fds.push_back({child->F->Err, POLLIN, 0});
    }
    std::vector<size_t> ready;
    // A signal ends the wait at once: the handler is installed without SA_RESTART.
    if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return ready;
    for (size_t i = 0; i < children.size(); ++i)
        if (fds[2 * i].revents != 0 || fds[2 * i + 1].revents != 0) ready.push_back(i);
    return ready;
}

namespace {

volatile std::sig_atomic_t interrupts = 0;
// A hang-up of the terminal counts like Ctrl-C: the runs are cancelled and still write their
// records (JSON, transcripts), rather than going on without anyone to collect them.
const int CountedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof CountedSignals / sizeof CountedSignals[0]];

void OnInterrupt(int) { interrupts = interrupts + 1; }

}  // namespace

TInterruptCounter::TInterruptCounter() {
    interrupts = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof CountedSignals / sizeof CountedSignals[0]; ++i) {
        sigaction(CountedSignals[i], nullptr, &previous[i]);
        // Started under nohup: a hang-up is to be ignored, and stays so.
        if (CountedSignals[i] == SIGHUP && previous[i].sa_handler == SIG_IGN) continue;
        sigaction(CountedSignals[i], &action, nullptr);
    }
}

TInterruptCounter::~TInterruptCounter() {
    for (size_t i = 0; i < sizeof CountedSignals / sizeof CountedSignals[0]; ++i)
        sigaction(CountedSignals[i], &previous[i], nullptr);
}

int TInterruptCounter::Count() const { return interrupts; }

std::string OwnProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "kavrin-upgrade-cli";
    return std::string(path, static_cast<size_t>(length));
}
