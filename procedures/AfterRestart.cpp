/*
 * Finds out what a restarted receiver is doing by listening at one rate after another.
 * ListenAfterRestart sets the frame and steps through the rates, ListenFor feeds what it reads to
 * a line listener, and Settle merges that rate's result into the fact. A line of text or a
 * greeting ends the search; mere bytes are remembered while the remaining rates are tried. The
 * fact is updated after each rate, also on the way out of an exception, and DescribeAfterRestart
 * turns it into a sentence.
 */
#include "procedures/AfterRestart.h"

#include "host/HostServices.h"
#include "host/Reporting.h"

namespace {
// One read waits at most this long, so that the listening ends on its limit and window messages
// run often.
constexpr uint32_t ReadSliceMs = 50;
constexpr uint32_t ReadChunkBytes = 256;

const char CheckIt[] = "check it before leaving the station";

// Bytes without lines are no answer, since a wrong rate can produce them too; listening then goes
// on.
bool IsAnswer(const TLineHeard& heard) {
    return heard.Kind == TLineHeardKind::OtherLines || heard.Kind == TLineHeardKind::Greeting;
}

// Listens at the port's present rate for up to ms; false when stopped by the request. Line ends
// alone are not counted as bytes heard: the bootloader's last reply can leave one behind.
bool ListenFor(TCommPort& port, int32_t ms, TLineHeard& heard, const std::function<bool()>& stopRequested) {
    TLineListener listener(heard);
    const int32_t start = HostClockMs();
    uint8_t buffer[ReadChunkBytes];
    // The subtraction is unsigned so that a clock wrap does no harm: from 2147483600 to
    // -2147483596 gives 100 ms.
    while (static_cast<int32_t>(static_cast<uint32_t>(HostClockMs()) - static_cast<uint32_t>(start)) < ms) {
        const uint32_t got = port.Read(buffer, sizeof buffer);
        uint32_t from = 0;
        while (heard.Bytes == 0 && from < got && (buffer[from] == '\r' || buffer[from] == '\n')) ++from;
        listener.Heard(buffer + from, got - from);
        ProcessMessages();
        // Tested before the stop request, so an answer in the same read as a stop still counts as
        // an answer.
        if (IsAnswer(heard)) return true;
        if (stopRequested && stopRequested()) return false;
    }
    return true;
}

// An answer replaces whatever was kept before. Bytes without lines replace it only if there are
// more of them: after 40 bytes at 9600, 25 bytes at 4800 change nothing and the fact stays at
// 9600. A silent rate also leaves the earlier finding alone.
void Settle(TAfterRestart& fact, uint32_t baud, const TLineHeard& heard) {
    if (heard.Kind == TLineHeardKind::Greeting) {
        fact.Kind = TAfterRestartKind::Bootloader;
    } else if (heard.Kind == TLineHeardKind::OtherLines) {
        fact.Kind = TAfterRestartKind::Running;
        fact.Nmea = IsNmeaSentence(heard.FirstLine);
    } else if (heard.Kind == TLineHeardKind::BytesWithoutLines && heard.Bytes > fact.Heard.Bytes) {
        fact.Kind = TAfterRestartKind::BytesOnly;
    } else {
        return;
    }
    fact.Baud = static_cast<int32_t>(baud);
    fact.Heard = heard;
}
}  // namespace

void ListenAfterRestart(TCommPort& port, TAfterRestart& fact, const std::function<bool()>& stopRequested) {
    fact = TAfterRestart();
    fact.Listened = true;
    LogMessage(LogStep, "Listening for the receiver after its restart, sending nothing");
    const int32_t start = HostClockMs();
    port.SetParity(NOPARITY);
    port.SetByteSize(8);
    port.SetStopBits(ONESTOPBIT);
    // Only the constant part is set, so a read waits 50 ms at most, however many bytes it asks
    // for.
    port.SetTimeouts(COMMTIMEOUTS{0, 0, ReadSliceMs, 0, 0});
    for (const TAfterRestartRate& rate : AfterRestartRates) {
        try {
            port.SetBaudRate(rate.Baud);
        } catch (const ECommError& error) {
            // Only a refused rate is passed over; any other port error would spoil the remaining
            // rates as well and goes to the caller.
            if (error.Code != CommErrorCode::BaudRateRefused) throw;
            continue;
        }
        // Fresh for each rate, so that garbled bytes from one rate do not mix with text from the
        // next.
        TLineHeard heard;
        bool stopped = false;
        try {
            // What came before the change was sent at another rate, or by the bootloader before its restart.
            port.DiscardInput();
            stopped = !ListenFor(port, rate.Ms, heard, stopRequested);
        } catch (...) {
            // Records what this rate had heard before the exception passes on; the caller's fact
            // is then already complete.
            Settle(fact, rate.Baud, heard);
            fact.CutShort = true;
            fact.ListenedMs = HostClockMs() - start;
            throw;
        }
        Settle(fact, rate.Baud, heard);
        fact.ListenedMs = HostClockMs() - start;
        if (stopped) fact.CutShort = !IsAnswer(heard);
        if (IsAnswer(heard) || stopped) break;
    }
    LogMessage(LogStep, DescribeAfterRestart(fact));
}

const char* AfterRestartKindName(TAfterRestartKind kind) {
    switch (kind) {
        case TAfterRestartKind::Nothing: return "nothing";
        case TAfterRestartKind::BytesOnly: return "bytes-only";
        case TAfterRestartKind::Running: return "running";
        case TAfterRestartKind::Bootloader: return "bootloader";
    }
    return "";
}

// What was heard takes precedence over how the listening ended: bytes from a listening that was
// cut short are still described as bytes. The flags Listened and CutShort matter only for Nothing,
// where they tell why there is nothing to report.
std::string DescribeAfterRestart(const TAfterRestart& fact) {
    const std::string at = " at " + std::to_string(fact.Baud) + " baud";
    switch (fact.Kind) {
        case TAfterRestartKind::Running:
            if (fact.Nmea) return "The receiver is running: NMEA sentences" + at;
            return "The receiver is running: lines of text" + at + ", the first " +
                   QuoteLine(fact.Heard.FirstLine, fact.Heard.FirstLineLength, FirstLineKeptBytes);
        case TAfterRestartKind::Bootloader:
            return "The receiver came back into its bootloader after its restart (its greeting" + at +
                   "): its firmware may not start; " + CheckIt;
        case TAfterRestartKind::BytesOnly:
            return "The receiver sent bytes that formed no lines after its restart (" +
                   std::to_string(fact.Heard.Bytes) + at + "): another rate or frame, or noise; " + CheckIt;
        case TAfterRestartKind::Nothing: break;
    }
    if (!fact.Listened) return "The receiver was not listened to after its restart";
    if (fact.CutShort) return std::string("Listening after the restart was cut short: ") + CheckIt;
    return std::string("Nothing heard from the receiver after its restart: it may be silent until asked; ") + CheckIt;
}
