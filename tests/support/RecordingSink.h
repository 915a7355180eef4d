// A reporting sink that keeps what reached the activity log and the status line.
#pragma once

#include <string>
#include <vector>

#include "host/Reporting.h"

class TRecordingSink final : public TReportSink {
public:
    TRecordingSink() { SetReportSink(this); }
    ~TRecordingSink() override { SetReportSink(nullptr); }

    void AppendLog(const std::string& line) override {
        Log += line;
        LogLines.push_back(line.substr(0, line.size() >= 2 ? line.size() - 2 : 0));
    }
    void SetStatus(const std::string& text) override {
        Status = text;
        StatusHistory.push_back(text);
    }

    std::string Log;                         // the activity log's whole text
    std::vector<std::string> LogLines;       // its lines without CR LF
    std::string Status;                      // the status line now
    std::vector<std::string> StatusHistory;  // every text the status line showed
};
