// The few operations of a serial line that TCommPort needs. The build links one implementation:
// the real one (a network port name goes to a device server on the network, every other name to
// the operating system's serial device), or the scriptable fake used by the tests.
#pragma once

#include <cstdint>

#include "Comport/CommTypes.h"

namespace CommPlatform {

// Opens the device exclusively for reading and writing, or connects to a device server for a
// network port name (rfc2217://HOST:PORT, socket://HOST:PORT); INVALID_HANDLE_VALUE on failure.
HANDLE OpenDevice(const char* path);
// Fills the whole record with the device's present settings.
bool GetState(HANDLE handle, DCB* dcb);
// Applies the record; false when the device refuses a setting.
bool SetState(HANDLE handle, const DCB* dcb);
// Recommended sizes of the receive and transmit queues.
bool SetupQueues(HANDLE handle, uint32_t receiveBytes, uint32_t transmitBytes);
// Later reads and writes on the handle follow this record's rules.
bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts);
// Reads at most count bytes under the time-outs in force; *received says how many came.
bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received);
// Writes count bytes under the time-outs in force; *sent says how many were taken.
bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent);
// Returns once everything written has been transmitted.
bool Drain(HANDLE handle);
// Drops what was received and not yet read.
bool DiscardInput(HANDLE handle);
// Releases the device.
bool CloseDevice(HANDLE handle);
// The platform's number of the calling thread's last failure.
uint32_t LastError();
// What the line cannot do as a local device does (CommNotice bits); 0 for a local device.
uint32_t Notices(HANDLE handle);

}  // namespace CommPlatform
