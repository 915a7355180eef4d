// A transcript of a session for a support desk: one line per record, "TIME KIND    TEXT", the time
// in UTC to the millisecond, each line flushed as it is written, the file appended to and never
// truncated. Counters on the status line are written at most once a second. A disk that fails is
// reported once, and the session goes on without the file. The command line's --log and the
// wizard's own record both write through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "upgrade/Timestamp.h"

class TTranscript {
public:
    // reportFailure hears, once, what went wrong when a write fails.
    explicit TTranscript(std::function<void(const std::string&)> reportFailure, TWallClock clock = WallClockNow);

    // Opens the file for appending, creating it if need be; false and the reason when it cannot.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return FFile != nullptr; }
    const std::string& Path() const { return FPath; }

    // One record; a line end inside the text becomes a blank, so that each record stays one line.
    void Write(const char* kind, const std::string& text);
    // An activity-log line.
    void Log(const std::string& line);
    // The status line's new text: written at once when it says something new, but a text that
    // differs from the last written only in its numbers (a counter of seconds or lines) at most
    // once a second; the activity-log line the status line repeats is not written again.
    void Status(const std::string& text);

    static constexpr int32_t CounterIntervalMs = 1000;

private:
    struct TCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::function<void(const std::string&)> FReportFailure;
    TWallClock FClock;
    std::string FPath;
    std::unique_ptr<std::FILE, TCloser> FFile;
    bool FFailed = false;
    std::string FLastLog;
    std::string FLastStatus;
    int32_t FLastStatusMs = 0;
};
