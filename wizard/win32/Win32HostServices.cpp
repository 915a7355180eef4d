#include "wizard/win32/Win32HostServices.h"

void TWin32HostServices::Dispatch(MSG& message) {
    if (FMainWindow != nullptr && IsDialogMessageW(FMainWindow, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void TWin32HostServices::RunPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The program is ending: the outer loop must see the request too, and this loop stop.
            PostQuitMessage(static_cast<int>(message.wParam));
            StopRunningLoop();
            return;
        }
        Dispatch(message);
    }
}

int TWin32HostServices::RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
    return static_cast<int>(message.wParam);
}
