// Where the program's reports land in the main window: the activity log and the status line, the
// second section of the status bar. A status text wider than its section ends in "…", and the whole
// text is the section's tooltip (and in the log).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "host/Reporting.h"

class TWindowReportSink final : public TReportSink {
public:
    void Attach(HWND log, HWND statusBar);

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

private:
    std::wstring FittedToSection(const std::wstring& whole) const;
    void SetTooltip(const std::wstring& text);

    HWND FLog = nullptr;
    HWND FStatusBar = nullptr;
    HWND FTooltip = nullptr;  // owned by the status bar's window, which destroys it
    std::wstring FTooltipText;
};
