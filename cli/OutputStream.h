// A stream the command line writes to: stdout, stderr or the --log file. Each write is flushed at
// once, so that a reader sees every line as it happens. A write that fails (a pipe whose reader
// has gone, a full disk) ends the writing to that stream, never the upgrade: a receiver must not be
// left in its bootloader because nobody reads any more.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class TOutputStream {
public:
    explicit TOutputStream(std::FILE* file) : FFile(file) {}

    // False once a write has failed; nothing more is written then.
    bool Write(const std::string& text);
    bool Failed() const { return FFailed; }
    int FailureErrno() const { return FErrno; }

    // Runs before each write: stdout on the terminal of the live line takes that line off first.
    std::function<void()> BeforeWrite;

private:
    std::FILE* FFile;
    bool FFailed = false;
    int FErrno = 0;
};

// A closed pipe then fails a write with EPIPE instead of ending the process with SIGPIPE.
void IgnoreBrokenPipes();
