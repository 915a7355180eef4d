// The wizard's host services on Windows: the system's clock and pause, and the message pump (peek,
// translate, dispatch until the queue is empty) as the procedure loops' message run.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "wizard/WindowHostServices.h"

class TWin32HostServices final : public TWindowHostServices {
public:
    // The window whose keyboard navigation (Tab between its components) the pump serves.
    void SetMainWindow(HWND window) { FMainWindow = window; }

    // The application's message loop: runs until the main window has gone; returns the exit code.
    int RunMessageLoop();

protected:
    void RunPendingMessages() override;

private:
    void Dispatch(MSG& message);

    HWND FMainWindow = nullptr;
};
