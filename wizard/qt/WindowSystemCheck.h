// Before the wizard's application object exists: is there a window system to open the window on?
// Without one the toolkit prints its own message and aborts; the wizard says instead, in plain
// words, what is missing and that the command line does the same upgrade, and exits with status 1.
#pragma once

#include <QtCore/QtGlobal>
#include <string>

// The environment as the check reads it: the value of a variable, or nullptr.
using TEnvironmentLookup = const char* (*)(const char*);

// Empty when a display is named (DISPLAY, WAYLAND_DISPLAY) or a platform chosen (QT_QPA_PLATFORM);
// otherwise the message for a program that has none.
std::string MissingDisplayMessage(TEnvironmentLookup lookup);

// The message for a window system that could not be opened, with the toolkit's reason.
std::string NoWindowSystemMessage(const std::string& reason);

// While it lives, the toolkit's fatal report of a window system it could not open becomes
// NoWindowSystemMessage on stderr and exit status 1. The toolkit's other messages meanwhile are held
// back: on that failure the first of them is the reason; otherwise they are passed on when the
// guard ends.
class TWindowSystemGuard {
public:
    TWindowSystemGuard();
    ~TWindowSystemGuard() { End(); }
    // Ends the guard early: once the application object stands, the window system is open.
    void End();
    TWindowSystemGuard(const TWindowSystemGuard&) = delete;
    TWindowSystemGuard& operator=(const TWindowSystemGuard&) = delete;

private:
    bool FActive;
};
