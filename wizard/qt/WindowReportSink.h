// Where the program's reports land in the main window: the activity log and the status line.
#pragma once

#include "host/Reporting.h"

class QLabel;
class QPlainTextEdit;

class TWindowReportSink final : public TReportSink {
public:
    TWindowReportSink(QPlainTextEdit& log, QLabel& statusLine) : FLog(log), FStatusLine(statusLine) {}

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    QPlainTextEdit& FLog;
    QLabel& FStatusLine;
};
