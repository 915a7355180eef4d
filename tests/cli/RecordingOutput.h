// An output of the session that keeps every event, for the tests of the command line's run.
#pragma once

#include <string>
#include <vector>

#include "cli/output/RunOutput.h"

// Appends the data of each event to a vector for that kind of event, so a test can run a session
// against it and then inspect what was reported. Order is kept within one kind but not between
// kinds: a Notice and a Status cannot be told apart in time. Nothing is filtered or merged, so
// repeated events show up as repeated entries.
class TRecordingOutput final : public TRunOutput {
public:
    void Log(const std::string& line) override { LogLines.push_back(line); }
    void Action(const std::string& text) override { Actions.push_back(text); }
    void Notice(const std::string& text) override { Notices.push_back(text); }
    void Status(const std::string& text) override { Statuses.push_back(text); }
    void BootWait(int seconds, int limitSeconds) override { BootWaits.push_back({seconds, limitSeconds}); }
    void ReplyWait(const TReplyWait& wait) override { ReplyWaits.push_back(wait); }
    void Progress(const TProgress& progress) override { Progresses.push_back(progress); }
    void Error(const std::string& text) override { Errors.push_back(text); }
    void Result(const TSessionResult& result) override { Results.push_back(result); }
    // Keeps the two numbers of the attempt and drops whatever else the event carries.
    void Attempt(const TAttemptStart& attempt) override { Attempts.push_back({attempt.Attempt, attempt.Attempts}); }

    std::vector<std::string> LogLines, Actions, Notices, Statuses, Errors;
    // The pairs hold (seconds, limit in seconds) for BootWaits and (attempt, number of attempts)
    // for Attempts.
    std::vector<std::pair<int, int>> BootWaits, Attempts;
    std::vector<TReplyWait> ReplyWaits;
    std::vector<TProgress> Progresses;
    std::vector<TSessionResult> Results;
};
