// The operating system's own serial device, one backend per platform (POSIX termios, Win32): the
// platform operations for every port name that is not a network address.
#pragma once

#include <cstdint>

#include "Comport/CommTypes.h"

namespace CommDevice {

HANDLE OpenDevice(const char* path);
bool GetState(HANDLE handle, DCB* dcb);
bool SetState(HANDLE handle, const DCB* dcb);
bool SetupQueues(HANDLE handle, uint32_t receiveBytes, uint32_t transmitBytes);
bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts);
bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received);
bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent);
bool Drain(HANDLE handle);
bool CloseDevice(HANDLE handle);
uint32_t LastError();
// Makes this the number LastError reports: the failure of a network line, reported the same way.
void RecordError(uint32_t error);

}  // namespace CommDevice
