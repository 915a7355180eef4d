// --json: stdout carries one JSON object a line, for the orchestration tools that run upgrades on
// many stations and collect what each says. Every object has "type" and "time"; the types and
// their fields are named in cli/output/JsonSchema.h and described in docs/json-lines.md. Texts from the receiver may
// hold any byte: what is not UTF-8 becomes U+FFFD, so every line stays valid JSON.
#pragma once

#include <cstdint>
#include <string>

#include "cli/OutputStream.h"
#include "cli/output/RunOutput.h"
#include "upgrade/Timestamp.h"

class TJsonLines final : public TRunOutput {
public:
    explicit TJsonLines(TOutputStream& out, TWallClock clock = WallClockNow);

    void Start(const TSessionStart& start) override;
    void Log(const std::string& line) override;
    void Action(const std::string& text) override;
    void Notice(const std::string& text) override;
    // Only changes, and not the activity-log lines that also reach the status line.
    void Status(const std::string& text) override;
    // When the percentage or the run changes, else at most once a second.
    void Progress(const TProgress& progress) override;
    void Error(const std::string& text) override;
    void Result(const TSessionResult& result) override;
    void Attempt(const TAttemptStart& attempt) override;

    static constexpr int32_t ProgressIntervalMs = 1000;

private:
    TOutputStream& FOut;
    TWallClock FClock;
    std::string FLastLog;
    std::string FLastStatus;
    bool FProgressShown = false;
    TRunKind FLastRun = TRunKind::Firmware;
    int FLastPercent = -1;
    int64_t FLastSent = -1;
    int32_t FLastProgressMs = 0;
};

// "success", "failed", "usage", "cancelled", "port-error": the outcome an exit status stands for.
const char* OutcomeName(int exitStatus);
