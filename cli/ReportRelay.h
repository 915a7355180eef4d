// The command line's reporting sink: activity-log lines and status-line texts become events of
// the session's outputs. How long the wait for the bootloader has lasted comes from the upgrade
// sequence's polling events (TTerminalEvents), not from here.
#pragma once

#include <string>

#include "cli/output/RunOutput.h"
#include "host/Reporting.h"

class TReportRelay final : public TReportSink {
public:
    explicit TReportRelay(TRunOutput& output) : FOutput(output) {}

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    TRunOutput& FOutput;
};
