// One open serial line, whatever carries it: the operating system's device or a device server on
// the network. The platform layer holds every open line through this interface, so each operation
// goes to the line's own backend without asking which kind it is.
#pragma once

#include <cstdint>

#include "Comport/CommTypes.h"

class TCommLine {
public:
    virtual ~TCommLine() = default;

    // Each operation returns false on failure, with the failure recorded where Failure() finds it.
    // Fills the whole record with the line's present settings.
    virtual bool GetState(DCB* dcb) = 0;
    // Applies the record; false when the line refuses a setting.
    virtual bool SetState(const DCB* dcb) = 0;
    // Recommended sizes of the receive and transmit queues.
    virtual bool SetupQueues(uint32_t receiveBytes, uint32_t transmitBytes) = 0;
    // Later reads and writes follow this record's rules.
    virtual bool SetTimeouts(const COMMTIMEOUTS* timeouts) = 0;
    // Reads at most count bytes under the time-outs in force; *received says how many came.
    virtual bool Read(void* buffer, uint32_t count, uint32_t* received) = 0;
    // Writes count bytes under the time-outs in force; *sent says how many were taken.
    virtual bool Write(const void* data, uint32_t count, uint32_t* sent) = 0;
    // Returns once everything written has been transmitted.
    virtual bool Drain() = 0;
    // Drops what was received and not yet read.
    virtual bool DiscardInput() = 0;
    // Releases the line; after a failure the line stays to its owner, who may close it again.
    virtual bool Close() = 0;
    // The number of the calling thread's last failure of this kind of line.
    virtual uint32_t Failure() const = 0;
    // What the line cannot do as a local device does (CommNotice bits).
    virtual uint32_t Notices() const { return 0; }
};
