// Why a serial line failed, in a few plain words, from the number its backend recorded. Each
// backend decodes its own numbers (the system's serial device, the network's sockets and name
// look-ups); a front end only adds what the user can do about the cause.
#pragma once

#include <cstdint>
#include <string>

// What went wrong, as a front end may act on it.
enum class TCommCause {
    None,
    NoDevice,
    Permission,
    InUse,
    HungUp,
    Removed,
    NotSerial,
    Settings,
    Other,
    BadAddress,
    HostUnknown,
    Unreachable,
    Refused,
    NoAnswer,
    ServerClosed,
};

// Recorded in place of the system's number when a device went away while open (a USB adapter
// unplugged): the system's own EIO or ENODEV cannot tell that from a line that hung up, or from a
// name that names nothing. Bit 29 marks an application's own number, in no system's range.
constexpr uint32_t CommErrorDeviceRemoved = 0x20000001u;

// The cause behind a failure number (one decoding per system, in the backend's own source file).
TCommCause CommCauseOf(uint32_t systemError);

// The cause in a few words ("no such device", "permission denied", ...).
std::string CommErrorText(uint32_t systemError);

// What the port was doing when it failed, from the failure code of ECommError ("writing", ...).
std::string CommOperationText(uint8_t code);
