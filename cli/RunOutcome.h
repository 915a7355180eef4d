// The one line that ends a session on stderr: what was done, and, after a failure, the reason
// from the activity log and the state the receiver is really in, so that the engineer knows what
// to do next. It says only what the run has seen happen.
#pragma once

#include <string>

// What an upgrade run has seen happen, in the order it can happen.
struct TRunFacts {
    bool PortOpened = false;        // the port opened: the reset burst and the polls went out
    bool BootEstablished = false;   // the bootloader greeted: the receiver is in boot mode
    bool FlashCommandSent = false;  // "W": the bootloader began to rewrite its flash
    bool FirmwareFlashed = false;   // the flash was verified
    bool SettingsReset = false;     // the settings-reset image was taken
    bool Restarted = false;         // "S": the receiver left its bootloader to run its firmware
};

// exitStatus: of the run (ExitStatus.h). reason: the last activity-log line or the port error.
std::string ResultLine(int exitStatus, const TRunFacts& facts, const std::string& reason);
