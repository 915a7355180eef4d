// kavrin-upgrade-cli as a child process: its stdout and stderr collected through pipes, stdin
// empty, signals sent on cue (SIGINT, SIGTERM and SIGPIPE start with their default actions), its
// exit status read back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct TCliResult {
    bool Exited = false;  // ended by exit(), not by a signal or the time limit
    int ExitStatus = -1;
    std::string Out;
    std::string Err;

    std::vector<std::string> OutLines() const;
};

class TCliProcess {
public:
    TCliProcess() = default;
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;
    ~TCliProcess();  // kills it if still running

    bool Start(const std::vector<std::string>& args);

    // The program started: the built kavrin-upgrade-cli unless a test names another build of it.
    std::string Program = KAVRIN_CLI_BINARY;

    // Collects output until the condition holds on what came so far (true), or until it exits or
    // the time is up (false).
    bool WaitFor(const std::function<bool(const TCliResult&)>& condition, double timeoutSeconds);

    void Signal(int signalNumber);

    // Stops reading stdout and closes it, as `| head -1` does once it has its line.
    void CloseOut();
    // The same for stderr, as a terminal that has gone away.
    void CloseErr();

    // Collects the rest and waits for the exit; kills it after the time limit.
    TCliResult Finish(double timeoutSeconds);

    const TCliResult& SoFar() const { return FResult; }

private:
    // Reads what is there, waiting up to the given time; false once both pipes are closed.
    bool Collect(double waitSeconds);
    bool Reap(bool block);

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    TCliResult FResult;
};

// Runs it to the end with the given arguments.
TCliResult RunCli(const std::vector<std::string>& args, double timeoutSeconds);
TCliResult RunCli(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds);
