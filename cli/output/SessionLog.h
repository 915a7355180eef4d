// --log FILE: a transcript of the session for a support desk. Appended to, never truncated, each
// line flushed as it is written and stamped with the time to the millisecond: the command line,
// the version and the port; every activity-log line, current action and notice; the status line
// as it changes; the result and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/output/RunOutput.h"
#include "upgrade/Transcript.h"

class TSessionLog final : public TRunOutput {
public:
    // reportFailure hears, once, that writing the file failed; the session goes on without it.
    explicit TSessionLog(std::function<void(const std::string&)> reportFailure, TWallClock clock = WallClockNow);
    TSessionLog(const TSessionLog&) = delete;
    TSessionLog& operator=(const TSessionLog&) = delete;

    // Opens the file for appending, creating it if need be; false and the reason when it cannot.
    bool Open(const std::string& path, std::string& error);

    void Start(const TSessionStart& start) override;
    void Log(const std::string& line) override;
    void Action(const std::string& text) override;
    void Notice(const std::string& text) override;
    // A new text at once; one that differs from the last written only in its numbers (a counter of
    // seconds or lines) at most once a second.
    void Status(const std::string& text) override;
    void Error(const std::string& text) override;
    void Result(const TSessionResult& result) override;
    void Attempt(const TAttemptStart& attempt) override;

    static constexpr int32_t CounterIntervalMs = TTranscript::CounterIntervalMs;

private:
    TTranscript FTranscript;
};

// The command line as a shell would take it back: arguments with blanks or quotes single-quoted.
std::string QuotedCommandLine(const std::vector<std::string>& arguments);
