/*
 * Answers the dialog manager's questions for a window that is no dialog box. A subclass edits each
 * text box's WM_GETDLGCODE reply, DefaultButtonAnswer names the button for Enter, and
 * FirstControlOf searches a page's direct children. The only state kept is the subclass's editable
 * flag.
 */
#include "wizard/win32/DialogKeys.h"

#include <commctrl.h>

namespace {

LRESULT CALLBACK TextBoxKeys(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR editable) {
    // A null lParam asks about the box in general, with no key to judge, so its own reply stands.
    if (message != WM_GETDLGCODE || lParam == 0) return DefSubclassProc(box, message, wParam, lParam);
    LRESULT code = DefSubclassProc(box, message, wParam, lParam);
    const MSG& key = *reinterpret_cast<const MSG*>(lParam);
    if (key.message == WM_KEYDOWN || key.message == WM_CHAR) {
        const bool windows =
            key.wParam == VK_TAB || key.wParam == VK_ESCAPE || (key.wParam == VK_RETURN && editable == 0);
        // With these bits cleared the dialog manager handles the key itself; other bits, such as
        // DLGC_HASSETSEL, survive.
        if (windows) code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    }
    return code;
}

bool IsPushButton(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpiW(name, L"Button") != 0) return false;
    // Check boxes, radio buttons and group boxes share this class; only the type bits tell them
    // apart.
    const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsReadOnlyText(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    const bool text =
        lstrcmpiW(name, L"Edit") == 0 || lstrcmpiW(name, L"RICHEDIT50W") == 0 || lstrcmpiW(name, L"RichEdit20W") == 0;
    return text && (GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY) != 0;
}

}  // namespace

void LeaveDialogKeysToWindow(HWND textBox, bool editable) {
    // The procedure and id 1 identify the subclass, so a repeated call just replaces the flag.
    SetWindowSubclass(textBox, TextBoxKeys, 1, editable ? 1 : 0);
}

LRESULT DefaultButtonAnswer(HWND defaultButton) {
    const HWND focus = GetFocus();
    const HWND button = focus != nullptr && IsPushButton(focus) && IsWindowEnabled(focus) ? focus : defaultButton;
    return MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID);
}

HWND FirstControlOf(HWND page) {
    // Siblings come in z-order, which is also the Tab order.
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & WS_TABSTOP) && IsWindowVisible(child) && IsWindowEnabled(child) && !IsReadOnlyText(child))
            return child;
    }
    return nullptr;
}
