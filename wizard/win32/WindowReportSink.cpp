#include "wizard/win32/WindowReportSink.h"

#include <commctrl.h>

#include "wizard/win32/RichEditBox.h"
#include "wizard/win32/Win32Text.h"

namespace {
constexpr WPARAM StatusLineSection = 1;
}

void TWindowReportSink::AppendLog(const std::string& line) { AppendRichText(FLog, line); }

void TWindowReportSink::SetStatus(const std::string& text) {
    SendMessageW(FStatusBar, SB_SETTEXTW, StatusLineSection, reinterpret_cast<LPARAM>(WideText(text).c_str()));
}
