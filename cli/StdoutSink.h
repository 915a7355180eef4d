// The command line's reporting sink: the activity log goes to stdout, one message a line, flushed
// at once so that a script reading the pipe sees each line as it happens; the status line feeds
// the live line on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "cli/StatusDisplay.h"
#include "host/Reporting.h"

class TStdoutSink final : public TReportSink {
public:
    // sharesTerminal: stdout and the live line are on the same terminal, so the live line steps
    // aside while a log line is written.
    TStdoutSink(std::FILE* out, TStatusDisplay& display, bool sharesTerminal);

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    std::FILE* FOut;
    TStatusDisplay& FDisplay;
    bool FSharesTerminal;
};
