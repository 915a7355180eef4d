// The session on the terminal: stdout carries exactly the activity log, one message a line, for
// scripts (unless --json has it); everything else goes to stderr's display, ending with the
// result line.
#pragma once

#include "cli/OutputStream.h"
#include "cli/output/RunOutput.h"
#include "cli/output/StatusDisplay.h"

class TTerminalOutput final : public TRunOutput {
public:
    // stdoutLog: where the activity log goes; nullptr when stdout carries something else.
    TTerminalOutput(TOutputStream* stdoutLog, TStatusDisplay& display);

    // Warns, in every mode, of each image file sent without a signature check.
    void Start(const TSessionStart& start) override;
    void Log(const std::string& line) override;
    void Action(const std::string& text) override;
    void Notice(const std::string& text) override;
    void Status(const std::string& text) override;
    void BootWait(int seconds, int limitSeconds) override;
    void ReplyWait(const TReplyWait& wait) override;
    void Progress(const TProgress& progress) override;
    void Error(const std::string& text) override;
    // Success is a plain line (not shown by --quiet); any other ending, a refused image or log
    // file included, is shown as an error.
    void Result(const TSessionResult& result) override;

private:
    TOutputStream* FStdout;
    TStatusDisplay& FDisplay;
};
