#include "wizard/win32/RichEditBox.h"

#include <richedit.h>

#include "wizard/win32/Win32Text.h"

const wchar_t* RichEditClass() {
    static const wchar_t* const name = [] {
        if (LoadLibraryW(L"Msftedit.dll") != nullptr) return MSFTEDIT_CLASS;
        if (LoadLibraryW(L"Riched20.dll") != nullptr) return RICHEDIT_CLASSW;
        return L"EDIT";
    }();
    return name;
}

namespace {
void CaretToEnd(HWND box) {
    CHARRANGE end = {-1, -1};
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
}
}  // namespace

void ScrollToEnd(HWND box) {
    CaretToEnd(box);
    // A box that was out of sight has not laid its lines out for the caret: scroll to the bottom.
    SendMessageW(box, WM_VSCROLL, SB_BOTTOM, 0);
}

void AppendRichText(HWND box, const std::string& text) {
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    const std::wstring whole = WideText(ControlText(box) + text);
    SetWindowTextW(box, whole.c_str());
    CaretToEnd(box);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}
