// What the supervisor needs of the system to run each receiver's run as a child process: start it
// with stdin empty and stdout and stderr through pipes, read those pipes without blocking on any one
// run, learn how it ended, and take Ctrl-C. One implementation a system: ChildProcessPosix.cpp
// (posix_spawn, poll, signals) and ChildProcessWin32.cpp (CreateProcessW, a reader thread a pipe,
// console control events); the supervisor itself is the same on both.
//
// Ctrl-C reaches the runs differently. On POSIX systems each run has a process group of its own, so
// that a Ctrl-C on the terminal reaches the supervisor alone, which passes each on once
// (PassOnInterrupt). On Windows every run shares the supervisor's console and its process group, and
// the console itself delivers each Ctrl-C to every run as it does to the supervisor: there is
// nothing to pass on.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/fleet/LineBuffer.h"

// How a run ended.
struct TChildEnd {
    enum class TKind {
        Exited,       // by its own exit: ExitCode
        Interrupted,  // by the interrupt itself, before it had taken over Ctrl-C
        Crashed,      // otherwise: Cause says how ("signal 11 (Segmentation fault)", "exception 0xC0000005")
    };
    TKind Kind = TKind::Exited;
    int ExitCode = 0;
    std::string Cause;
};

class TChildProcess {
public:
    TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess();  // kills it if still running

    // Starts program with args (args[0] is the program's name as it sees it); false with the reason.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

    // Moves what the pipe holds now into the buffer, never waiting; false at its end (the pipe is
    // then closed).
    bool ReadOut(TLineBuffer& buffer);
    bool ReadErr(TLineBuffer& buffer);
    bool PipesClosed() const;

    // The supervisor took its first (count 1) or second (count 2) Ctrl-C: the run is to take it as
    // a single run takes it from the terminal.
    void PassOnInterrupt(int count);

    // Waits for the exit (once both pipes have closed).
    TChildEnd Wait();

    struct TState;

private:
    friend std::vector<size_t> WaitForOutput(const std::vector<TChildProcess*>&, std::chrono::milliseconds);
    std::unique_ptr<TState> F;
};

// Waits at most timeout until a pipe of one of the children has something (bytes or its end) or
// the supervisor takes a Ctrl-C; returns the indexes of the children with something to read.
std::vector<size_t> WaitForOutput(const std::vector<TChildProcess*>& children, std::chrono::milliseconds timeout);

// Ctrl-C (and SIGTERM, or Ctrl-Break) at the supervisor while it lives: counted, not acted on at
// once; a WaitForOutput under way returns.
class TInterruptCounter {
public:
    TInterruptCounter();
    ~TInterruptCounter();
    TInterruptCounter(const TInterruptCounter&) = delete;
    TInterruptCounter& operator=(const TInterruptCounter&) = delete;
    int Count() const;
};

// The path of the running program, for starting it again.
std::string OwnProgramPath();
