// The standard error box for a failure that no handler expected; the program goes on running.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

void ShowUnexpectedFailure(HWND owner);
