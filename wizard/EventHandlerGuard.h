// Every event handler of a main window runs guarded: what escapes it ends here, never in the
// toolkit's message dispatch. The front end then does what the outcome asks of its window.
#pragma once

#include <functional>

#include "procedures/UpgradeSession.h"

enum class THandlerOutcome {
    Done,          // the handler returned
    WindowClosed,  // the window was closed during a procedure loop, which has unwound
    Failed,        // something else escaped: show the standard error box and go on
};

THandlerOutcome RunGuarded(const std::function<void()>& handler);

// The end of the program after the window was closed during a loop: the port is released, and a
// failure to close it changes nothing (the system releases the device with the program).
void ReleasePortAtEnd(TUpgradeSession& session);
