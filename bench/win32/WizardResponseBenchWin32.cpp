// The Windows wizard's responsiveness in a real window: a whole upgrade through the port named on
// the command line (a receiver pacing its reading at 115200 baud), driven through the window's own
// handlers, while a 10-ms timer in the message loop records how late each of its firings comes.
// Prints figures, asserts nothing. Run under Wine by scripts/bench-windows.sh.
//
//   bench_wizard_response_win32 COMn [--quick]   --quick: the settings reset instead of the firmware
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/GapFigures.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/win32/Unit1.h"
#include "wizard/win32/Win32HostServices.h"

namespace {

constexpr UINT TimerMs = 10;

TGapFigures lateness;
LARGE_INTEGER frequency;
LONGLONG lastFiring = -1;
TForm1* form = nullptr;

std::string Phase() {
    if (form == nullptr) return "";
    const TUpgradeSequence& sequence = form->Pages().Sequence();
    if (!form->Pages().Busy()) return "";
    if (IsWindowVisible(form->Control(TForm1Control::Panel3))) return "boot-mode entry";
    if (sequence.Upload().State >= UploadState::Start && sequence.Upload().State <= UploadState::VerifyCount)
        return "the upload";
    if (sequence.Upload().State == UploadState::Flashing) return "the flash wait";
    if (sequence.Upload().State == UploadState::Done) return "the final wait";
    return "";
}

void CALLBACK Firing(HWND, UINT, UINT_PTR, DWORD) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    lateness.Enter(Phase());
    if (lastFiring >= 0) {
        const double seconds = static_cast<double>(now.QuadPart - lastFiring) / static_cast<double>(frequency.QuadPart);
        lateness.Add(seconds > TimerMs / 1000.0 ? seconds - TimerMs / 1000.0 : 0.0);
    }
    lastFiring = now.QuadPart;
}

void Check(TForm1Control box, bool checked) {
    SendMessageW(form->Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMn [--quick]\n", argv[0]);
        return 2;
    }
    const bool quick = argc > 2 && std::strcmp(argv[2], "--quick") == 0;
    QueryPerformanceFrequency(&frequency);
    TWin32HostServices host;
    SetHostServices(&host);
    int32_t outcome = -1;
    int32_t bootState = 0;
    {
        TForm1 window(host);
        form = &window;
        host.SetMainWindow(window.Handle());
        ShowWindow(window.Handle(), SW_SHOWNORMAL);
        UpdateWindow(window.Handle());
        SetTimer(nullptr, 0, TimerMs, Firing);

        TWizardPages& pages = window.Pages();
        pages.Button2Click();  // page 2
        SetWindowTextA(window.Control(TForm1Control::ComboBox2), argv[1]);
        pages.ComboBox1Change();
        pages.Button2Click();  // page 3: boot-mode entry
        bootState = static_cast<int32_t>(pages.Sequence().BootEntry().State);
        if (bootState == static_cast<int32_t>(BootState::Established)) {
            pages.Button2Click();  // page 4
            Check(TForm1Control::CheckBox2, !quick);
            pages.CheckBox2Click();
            Check(TForm1Control::CheckBox3, quick);
            pages.CheckBox3Click();
            pages.Button2Click();  // page 5: the upload
            outcome = static_cast<int32_t>(pages.Sequence().Upload().State);
        }
        form = nullptr;
    }
    SetHostServices(nullptr);
    if (outcome != static_cast<int32_t>(UploadState::Done)) {
        std::fprintf(stderr, "the upgrade did not succeed (boot state %d, upload state %d)\n", bootState, outcome);
        return 1;
    }
    std::printf("Windows wizard in a window, %s run at 115200 baud, a %u-ms timer in its message loop:\n",
                quick ? "settings-reset" : "firmware", TimerMs);
    lateness.Print("lateness of the timer");
    return 0;
}
