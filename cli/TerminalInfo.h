// What the program needs to know about the terminal it runs in.
#pragma once

#include <cstdio>

bool IsTerminal(std::FILE* stream);

// Columns of the terminal on stderr; 80 when it cannot tell.
int TerminalColumns();

// Whether the terminal on stderr moves the cursor on a VT100's controls (up, clear to the end):
// every POSIX terminal does; a Windows console once they are switched on, which this does where the
// console allows it (Windows 10 and later).
bool TerminalTakesCursorControls();
