/*
 * Widens the shared failure wording and blocks in a modal box until it is dismissed.
 */
#include "wizard/win32/FailureReport.h"

#include "wizard/FailureText.h"
#include "wizard/win32/Win32Text.h"

void ShowUnexpectedFailure(HWND owner) {
    MessageBoxW(owner, WideText(UnexpectedFailureText).c_str(), WideText(UnexpectedFailureTitle).c_str(),
                MB_OK | MB_ICONERROR);
}
