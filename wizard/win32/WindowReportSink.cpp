/*
 * Passes log lines to the rich edit box and status texts to one section of the status bar. Attach
 * must come first, since it supplies the window handles and registers the tooltip. Each status
 * text is measured against the section's current width; if it had to be cut, the uncut text goes
 * to the tooltip, otherwise the tooltip is emptied.
 */
#include "wizard/win32/WindowReportSink.h"

#include <commctrl.h>

#include "wizard/win32/RichEditBox.h"
#include "wizard/win32/Win32Text.h"

namespace {
// Sections count from 0, so 1 is the second.
constexpr WPARAM StatusLineSection = 1;
constexpr UINT_PTR StatusLineTool = 1;
const wchar_t Ellipsis[] = L"\u2026";
}  // namespace

void TWindowReportSink::Attach(HWND log, HWND statusBar) {
    FLog = log;
    FStatusBar = statusBar;
    // A later call replaces the handles but makes no second tooltip.
    if (FTooltip != nullptr || statusBar == nullptr) return;
    FTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, statusBar, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (FTooltip == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // With TTF_SUBCLASS the tooltip watches the status bar's mouse messages itself, so no message
    // loop has to relay them.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = statusBar;
    tool.uId = StatusLineTool;
    // Starts empty, matching the initial FTooltipText that SetTooltip compares against.
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(statusBar, SB_GETRECT, StatusLineSection, reinterpret_cast<LPARAM>(&tool.rect));
    SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Long status texts are shown on several lines rather than across the screen.
    SendMessageW(FTooltip, TTM_SETMAXTIPWIDTH, 0, 600);
}

void TWindowReportSink::AppendLog(const std::string& line) { AppendRichText(FLog, line); }

// The text as it fits the section's width in the status bar's font: whole, or cut at a character
// and ended with "…".
std::wstring TWindowReportSink::FittedToSection(const std::wstring& whole) const {
    RECT section{};
    // If the section or the device context can't be had, the text goes out uncut, and SetStatus
    // then sets no tip.
    if (SendMessageW(FStatusBar, SB_GETRECT, StatusLineSection, reinterpret_cast<LPARAM>(&section)) == 0) return whole;
    int borders[3] = {0, 0, 0};  // horizontal border, vertical border, between sections
    SendMessageW(FStatusBar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // For a section from 200 to 500 with horizontal border 0 and an edge of 2, room is 300 - 0 - 4
    // - 4 = 292 pixels.
    const int room = section.right - section.left - 2 * borders[0] - 2 * GetSystemMetrics(SM_CXEDGE) - 4;
    const HDC dc = GetDC(FStatusBar);
    if (dc == nullptr) return whole;
    // A fresh device context has the system font, so the bar's own font is selected to make the
    // measured widths match.
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(FStatusBar, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    std::wstring shown = whole;
    SIZE size{};
    if (GetTextExtentPoint32W(dc, whole.c_str(), static_cast<int>(whole.size()), &size) && size.cx > room) {
        SIZE ellipsisSize{};
        GetTextExtentPoint32W(dc, Ellipsis, 1, &ellipsisSize);
        int fit = 0;
        // The ellipsis's width is taken off first: with room 292 and an ellipsis of 12, fit counts
        // the characters within 280 pixels. A section narrower than the ellipsis gives 0, leaving
        // the ellipsis alone.
        GetTextExtentExPointW(dc, whole.c_str(), static_cast<int>(whole.size()),
                              room > ellipsisSize.cx ? room - ellipsisSize.cx : 0, &fit, nullptr, &size);
        shown = whole.substr(0, static_cast<size_t>(fit)) + Ellipsis;
    }
    // The old font goes back before the context is released, as GDI expects.
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(FStatusBar, dc);
    return shown;
}

void TWindowReportSink::SetTooltip(const std::wstring& text) {
    // An unchanged text sends nothing to the tooltip.
    if (FTooltip == nullptr || text == FTooltipText) return;
    FTooltipText = text;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = FStatusBar;
    tool.uId = StatusLineTool;
    tool.lpszText = const_cast<wchar_t*>(FTooltipText.c_str());
    SendMessageW(FTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // The section keeps its place, but the window's height changes with the activity log.
    SendMessageW(FStatusBar, SB_GETRECT, StatusLineSection, reinterpret_cast<LPARAM>(&tool.rect));
    SendMessageW(FTooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWindowReportSink::SetStatus(const std::string& text) {
    const std::wstring whole = WideText(text);
    const std::wstring shown = FittedToSection(whole);
    SendMessageW(FStatusBar, SB_SETTEXTW, StatusLineSection, reinterpret_cast<LPARAM>(shown.c_str()));
    // An empty tip never shows: only a text cut short has one.
    SetTooltip(shown == whole ? std::wstring() : whole);
}
