// The operating system's own serial device, one backend per platform (POSIX termios, Win32): the
// line for every port name that is not a network address.
#pragma once

#include <cstdint>

#include "Comport/CommLine.h"

namespace CommDevice {

// Opens the device exclusively for reading and writing; nullptr with the failure recorded.
TCommLine* OpenLine(const char* path);
// The number of the calling thread's last failure, of a device or one recorded here.
uint32_t LastError();
// Makes this the number LastError reports: the failure of a network line, reported the same way.
void RecordError(uint32_t error);
// The number an operation on a handle of no line fails with.
uint32_t ErrorBadHandle();

}  // namespace CommDevice
