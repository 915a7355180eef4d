// Listening to the receiver as it comes back from its restart: the application it started talks at
// one of its usual rates, its bootloader greets, or the line stays quiet. Nothing is sent: the
// receiver is starting its application and must not be disturbed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Comport/comm.h"
#include "procedures/LineHeard.h"

enum class TAfterRestartKind {
    Nothing,     // not a byte at any rate
    BytesOnly,   // bytes that formed no lines of text at any rate
    Running,     // lines of text: the receiver runs its application
    Bootloader,  // the bootloader's greeting: the receiver came back into its bootloader
};

struct TAfterRestart {
    bool Listened = false;  // the line was listened to after the restart
    bool CutShort = false;  // the listening was ended before its answer or its limit
    TAfterRestartKind Kind = TAfterRestartKind::Nothing;
    int32_t Baud = 0;        // the rate of the answer; for BytesOnly the rate most bytes came at; 0 for Nothing
    bool Nmea = false;       // Running: the first line was an NMEA sentence
    TLineHeard Heard;        // what the line carried at that rate
    int32_t ListenedMs = 0;  // how long it listened
};

// The rates listened at, in turn, and how long at each: the receiver's default first, where it
// nearly always is, then the two others it is commonly set to. Together they make the limit.
struct TAfterRestartRate {
    uint32_t Baud;
    int32_t Ms;
};
constexpr TAfterRestartRate AfterRestartRates[] = {{9600, 6000}, {4800, 2000}, {115200, 2000}};
constexpr int32_t AfterRestartLimitMs = 10000;

// Listens on the open port at each of AfterRestartRates for its time, 8 data bits, no parity, one
// stop bit, and stops as soon as a line of text or the greeting is heard. Never writes. Lets window
// messages run after every read; stopRequested, when set, is asked as often and ends the listening
// (CutShort). A rate the port refuses is passed over. The fact is kept in `fact` as it grows, so
// that what was heard survives a port failure or the host's way out (both pass on as thrown).
// Tells the outcome in the activity log.
void ListenAfterRestart(TCommPort& port, TAfterRestart& fact, const std::function<bool()>& stopRequested = {});

// What was heard as one word for records that machines read: "running", "bootloader",
// "bytes-only", "nothing".
const char* AfterRestartKindName(TAfterRestartKind kind);

// One sentence for a terminal, a log or a page, e.g. "The receiver is running: NMEA sentences at
// 9600 baud".
std::string DescribeAfterRestart(const TAfterRestart& fact);
