// A scriptable serial device for the tests, linked in place of the real platform backend.
// Bytes "arrive" at virtual times; reads follow the port's time-out rules on the virtual clock
// (an empty timed read advances it by exactly its limit); every call is recorded; any operation
// can be made to fail with a chosen error number.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Comport/CommTypes.h"

struct TFakeWrite {
    uint32_t BaudRate;
    int32_t AtMs;
    std::string Bytes;
};

struct TFakeArrival {
    int32_t AtMs;
    char Byte;
};

class TFakeSerial {
public:
    // Platform operations by name, as recorded in Calls and named in FailingOps:
    // "open", "getstate", "setstate", "setupqueues", "settimeouts", "read", "write", "drain",
    // "discard", "close"; Calls also records "lasterror" whenever the error number is read.
    std::vector<std::string> Calls;
    bool RecordCalls = true;  // off for long fuzz runs, where millions of reads would pile up
    std::set<std::string> FailingOps;
    uint32_t FailureErrno = 5;
    std::set<std::string> MissingPaths;               // paths that do not open
    std::function<bool(const DCB&)> AcceptsSettings;  // null: every setting is taken
    uint32_t Notices = 0;                             // CommNotice bits the open line reports

    // The device as the port left it.
    bool Open = false;
    std::string OpenedPath;
    DCB State{};
    COMMTIMEOUTS Timeouts{};
    uint32_t ReceiveQueue = 0;
    uint32_t TransmitQueue = 0;
    std::vector<TFakeWrite> Writes;

    // A device with a transmit queue: it takes at once only what TransmitRoom says, and the room
    // grows by TransmitBytesPerMs for every millisecond a write waits (0: never). A waiting write
    // follows the write limit in force on the virtual clock and runs the write-wait hook. Empty:
    // every write is taken whole at once.
    std::optional<uint32_t> TransmitRoom;
    uint32_t TransmitBytesPerMs = 0;

    // Called after each write with the bytes written: the place for a scripted receiver to answer.
    std::function<void(const std::string& bytes)> OnWrite;

    // Schedules bytes to arrive at a virtual time (now or later).
    void Arrive(int32_t atMs, const std::string& bytes);
    void ArriveNow(const std::string& bytes);
    // Schedules bytes to arrive one after another as a line at this rate carries them (ten bits a
    // byte: start, eight data bits, stop), the first at fromMs.
    void ArriveAtLineRate(int32_t fromMs, const std::string& bytes, uint32_t bitsPerSecond);
    bool HasPendingInput() const { return !FInput.empty(); }
    // Drops the bytes that have arrived by now; those scheduled later still come.
    void DiscardArrived();
    size_t PendingInputBytes() const { return FInput.size(); }
    // When the next byte still to be read arrives; empty when none is scheduled.
    std::optional<int32_t> NextArrivalMs() const;

    // Everything written, in order; and what was written while the line ran at one rate.
    std::string WrittenBytes() const;
    std::string WrittenAt(uint32_t baudRate) const;
    // Set when a read would have waited forever (no limit and nothing more to come).
    bool BlockedForever = false;

    // Platform side (called by the backend functions).
    bool Fails(const char* op);
    uint32_t Read(void* buffer, uint32_t count);

private:
    std::deque<TFakeArrival> FInput;
};

// The one fake device of the test program, reset by ResetFakeSerial().
TFakeSerial& FakeSerial();
void ResetFakeSerial();
