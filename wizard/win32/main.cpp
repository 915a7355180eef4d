// kavrin-upgrade: the wizard that upgrades a KAVRIN receiver's firmware over a serial line, as a
// native Windows program. The upgrade state, with the one serial port object, exists before this
// runs; its end closes the port if it is still open.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <exception>

#include "wizard/win32/FailureReport.h"
#include "wizard/win32/ProgramOptions.h"
#include "wizard/win32/Unit1.h"
#include "wizard/win32/Unit2.h"
#include "wizard/win32/Win32HostServices.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    if (AnswerProgramOptions()) return 0;
    TWin32HostServices host;
    SetHostServices(&host);
    int status = 0;
    try {
        TForm1 form1(host);  // its creation handler prepares page 1 before the window shows
        TForm2 form2;        // never shown
        ShowWindow(form1.Handle(), show);
        UpdateWindow(form1.Handle());
        host.RunMessageLoop();
        status = form1.ExitStatus();
    } catch (const std::exception&) {
        ShowUnexpectedFailure(nullptr);
    }
    SetHostServices(nullptr);
    return status;
}
