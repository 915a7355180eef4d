// One run of the program as a child process: stdin empty, stdout and stderr through pipes the
// supervisor reads without blocking. The child has a process group of its own, so that a Ctrl-C
// on the terminal reaches the supervisor alone, which passes it on once per press.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Bytes from a pipe cut into lines; a last line without a line feed comes out at the end.
class TLineBuffer {
public:
    void Add(const char* data, size_t size) { FPending.append(data, size); }
    // The next complete line without its line feed; false when none is complete.
    bool Next(std::string& line);
    // What is left once the pipe is closed.
    bool Rest(std::string& line);

private:
    std::string FPending;
};

class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess();  // kills it if still running

    // Starts program with args (argv[0] is the program); false with the reason.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

    int OutFd() const { return FOut; }
    int ErrFd() const { return FErr; }
    // Reads what the pipe holds into the buffer; false at its end (the pipe is then closed).
    bool ReadOut(TLineBuffer& buffer) { return ReadInto(FOut, buffer); }
    bool ReadErr(TLineBuffer& buffer) { return ReadInto(FErr, buffer); }
    bool PipesClosed() const { return FOut < 0 && FErr < 0; }

    void Signal(int signalNumber);

    // Waits for the exit (once both pipes have closed): status as from waitpid.
    int Wait();

private:
    static bool ReadInto(int& fd, TLineBuffer& buffer);

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
};

// The path of the running program, for starting it again.
std::string OwnProgramPath();
