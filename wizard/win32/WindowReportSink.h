// Where the program's reports land in the main window: the activity log and the status line, the
// second section of the status bar.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "host/Reporting.h"

class TWindowReportSink final : public TReportSink {
public:
    void Attach(HWND log, HWND statusBar) {
        FLog = log;
        FStatusBar = statusBar;
    }

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    HWND FLog = nullptr;
    HWND FStatusBar = nullptr;
};
