// Runs on Windows: CreateProcessW with anonymous pipes, one reader thread a pipe. A blocking
// ReadFile on an anonymous pipe, ending with ERROR_BROKEN_PIPE once the run closed its end, is the
// one way of reading them that Windows and Wine both do alike; each thread hands what it read to
// the supervisor's thread, which waits for any of them on one condition, without polling.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cli/fleet/ChildProcess.h"
#include "cli/fleet/CommandLine.h"

namespace {

// What the reader threads and the console's control handler tell the supervisor's thread.
std::mutex lock;
std::condition_variable changed;
bool interruptTaken = false;  // under lock: a Ctrl-C came since the last WaitForOutput
std::atomic<int> interrupts{0};

struct TPipe {
    HANDLE Read = nullptr;
    std::thread Reader;
    std::string Pending;  // under lock: read, not yet taken
    bool Ended = false;   // under lock: the run closed its end
    bool Open = true;     // the supervisor's thread only: its end not yet taken
};

std::wstring Wide(const std::string& text) {
    // The program's arguments come in the system's code page; they go on to the run in it.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string SystemErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

struct TChildProcess::TState {
    HANDLE Process = nullptr;
    TPipe Out;
    TPipe Err;
    bool Ready = false;  // under lock: something came since the last WaitForOutput
};

namespace {

void ReadUntilEnd(TPipe& pipe, bool& ready) {
    char data[4096];
    DWORD got = 0;
    while (ReadFile(pipe.Read, data, sizeof data, &got, nullptr)) {
        if (got == 0) continue;  // a write of nothing
        {
            std::lock_guard<std::mutex> guard(lock);
            pipe.Pending.append(data, got);
            ready = true;
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        pipe.Ended = true;
        ready = true;
    }
    changed.notify_all();
}

bool Take(TPipe& pipe, TLineBuffer& buffer) {
    if (!pipe.Open) return false;
    std::string data;
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        data.swap(pipe.Pending);
        ended = pipe.Ended;
    }
    buffer.Add(data.data(), data.size());
    if (!ended) return true;
    pipe.Reader.join();
    CloseHandle(pipe.Read);
    pipe.Read = nullptr;
    pipe.Open = false;
    return false;
}

// A pipe whose read end stays here and whose write end the run inherits.
bool MakePipe(HANDLE& read, HANDLE& write, std::string& error) {
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        error = SystemErrorText(GetLastError());
        return false;
    }
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return true;
}

}  // namespace

TChildProcess::TChildProcess() : F(std::make_unique<TState>()) {}

TChildProcess::~TChildProcess() {
    if (F->Process) {
        // Its end of the pipes closes with it, which ends the reader threads.
        TerminateProcess(F->Process, 1);
        WaitForSingleObject(F->Process, INFINITE);
        CloseHandle(F->Process);
    }
    for (TPipe* pipe : {&F->Out, &F->Err}) {
        if (pipe->Reader.joinable()) pipe->Reader.join();
        if (pipe->Read) CloseHandle(pipe->Read);
    }
}

// The run shares the supervisor's console and process group (no creation flags), so that the
// console gives it every Ctrl-C as it gives the supervisor. The write ends are inheritable only
// while this runs: runs are started one at a time from one thread, so no run inherits another's
// pipe, which would keep it open until both runs ended.
bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    HANDLE outWrite = nullptr, errWrite = nullptr;
    if (!MakePipe(F->Out.Read, outWrite, error)) return false;
    if (!MakePipe(F->Err.Read, errWrite, error)) {
        CloseHandle(outWrite);
        return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION started{};
    std::wstring commandLine = Wide(WindowsCommandLine(args));
    const BOOL ok = CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
    const DWORD code = GetLastError();
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!ok) {
        error = SystemErrorText(code);
        return false;
    }
    CloseHandle(started.hThread);
    F->Process = started.hProcess;
    TState& state = *F;
    state.Out.Reader = std::thread([&state] { ReadUntilEnd(state.Out, state.Ready); });
    state.Err.Reader = std::thread([&state] { ReadUntilEnd(state.Err, state.Ready); });
    return true;
}

bool TChildProcess::ReadOut(TLineBuffer& buffer) { return Take(F->Out, buffer); }

bool TChildProcess::ReadErr(TLineBuffer& buffer) { return Take(F->Err, buffer); }

bool TChildProcess::PipesClosed() const { return !F->Out.Open && !F->Err.Open; }

// The console delivered this Ctrl-C to the run already.
void TChildProcess::PassOnInterrupt(int) {}

TChildEnd TChildProcess::Wait() {
    DWORD code = 0;
    WaitForSingleObject(F->Process, INFINITE);
    GetExitCodeProcess(F->Process, &code);
    CloseHandle(F->Process);
    F->Process = nullptr;
    TChildEnd end;
    // Windows ends a program that does not take Ctrl-C (not yet, or not Ctrl-Break) with this code.
    if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) {
        end.Kind = TChildEnd::TKind::Interrupted;
    } else if (code >= 0xC0000000u) {
        char cause[32];
        std::snprintf(cause, sizeof cause, "exception 0x%08lX", static_cast<unsigned long>(code));
        end.Kind = TChildEnd::TKind::Crashed;
        end.Cause = cause;
    } else {
        end.ExitCode = static_cast<int>(code);
    }
    return end;
}

std::vector<size_t> WaitForOutput(const std::vector<TChildProcess*>& children, std::chrono::milliseconds timeout) {
    std::vector<size_t> ready;
    std::unique_lock<std::mutex> guard(lock);
    const auto anything = [&children] {
        if (interruptTaken) return true;
        for (const TChildProcess* child : children)
            if (child->F->Ready) return true;
        return false;
    };
    changed.wait_for(guard, timeout, anything);
    interruptTaken = false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->F->Ready) continue;
        children[i]->F->Ready = false;
        ready.push_back(i);
    }
    return ready;
}

namespace {

// Runs on a thread of its own, which the system starts for each control event.
BOOL WINAPI OnControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++interrupts;
        interruptTaken = true;
    }
    changed.notify_all();
    return TRUE;  // the supervisor stays to collect every result
}

}  // namespace

TInterruptCounter::TInterruptCounter() {
    interrupts = 0;
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

TInterruptCounter::~TInterruptCounter() { SetConsoleCtrlHandler(OnControlEvent, FALSE); }

int TInterruptCounter::Count() const { return interrupts; }

std::string OwnProgramPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "kavrin-upgrade-cli.exe";
    return std::string(path, length);
}
