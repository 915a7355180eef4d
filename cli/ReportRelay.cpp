#include "cli/ReportRelay.h"

void TReportRelay::AppendLog(const std::string& line) {
    // The log's own line end is CR LF; the outputs end their lines as their readers expect.
    std::string text = line;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    FOutput.Log(text);
}

void TReportRelay::SetStatus(const std::string& text) { FOutput.Status(text); }
