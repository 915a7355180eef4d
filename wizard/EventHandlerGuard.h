// Every event handler of a main window runs guarded: what escapes it ends here, never in the
// toolkit's message dispatch. The front end then does what the outcome asks of its window.
#pragma once

#include <functional>

enum class THandlerOutcome {
    Done,          // the handler returned
    WindowClosed,  // the window was closed during a procedure loop, which has unwound
    Failed,        // something else escaped: show the standard error box and go on
};

THandlerOutcome RunGuarded(const std::function<void()>& handler);
