// The command line's reporting sink: activity-log lines and status-line texts become events of
// the session's outputs. While boot-mode entry polls, each status text also tells the outputs how
// long the wait has lasted and its limit.
#pragma once

#include <string>

#include "cli/RunOutput.h"
#include "host/Reporting.h"

class TReportRelay final : public TReportSink {
public:
    explicit TReportRelay(TRunOutput& output) : FOutput(output) {}

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    TRunOutput& FOutput;
};
