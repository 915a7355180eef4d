#pragma once

#include "LineSettings.h"

// Kept apart from <termios.h> users: the termios2 interface needs
// <asm/termbits.h>, whose definitions clash with the C library's.

namespace kavrin::sim {

// Reads the terminal side's line settings. Works on the pty master too, which
// reports the terminal side. termios2 shows any rate exactly, where the classic
// calls only report "other rate" for rates set with BOTHER.
bool ReadLineSettings(int fd, LineSettings& out);

// A test rig's affordance: the terminal side's rate `terminalBaud` is read as `meantBaud` from now
// on. A serial device emulated by QEMU passes its guest's rate to the host terminal as the nearest
// standard rate (400000 arrives as 460800), so a simulator behind it learns the mapping this way.
// Set before any line is read; every later ReadLineSettings applies it.
void MapTerminalRate(unsigned terminalBaud, unsigned meantBaud);

// Sets an exact rate (any value, e.g. 400000) on a terminal fd, both directions,
// leaving its other settings as they are.
bool SetLineSpeed(int fd, unsigned baud);

}  // namespace kavrin::sim
