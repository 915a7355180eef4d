// The keyboard in a window that is not a dialog box but follows the dialog manager's rules
// (IsDialogMessage in its message pumps): Tab and Shift+Tab between the tab stops, Enter for the
// default push button, Escape for IDCANCEL.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// A multi-line text box asks the dialog manager for every key. This one leaves it Tab and Escape,
// and Enter too unless the user can type into it (there Enter starts a new line).
void LeaveDialogKeysToWindow(HWND textBox, bool editable);

// The answer to DM_GETDEFID: the push button with the focus, else the window's default button.
LRESULT DefaultButtonAnswer(HWND defaultButton);

// The first control of a page in keyboard order that the user sets (a read-only text is none), or
// nullptr: the first tab stop among the page's components that is shown and enabled.
HWND FirstControlOf(HWND page);
