#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "LinePacer.h"
#include "LineSettings.h"
#include "LineWatch.h"
#include "Options.h"
#include "PtyLink.h"
#include "Receiver.h"

namespace kavrin::sim {

class Event;
class EventLog;
class Signals;

// Connects the receiver to the pseudo-terminal: one poll() loop that reads
// what the program sends (noting the line settings in force), delivers it,
// writes the replies, and notices the program opening and closing the port.
class Simulator {
public:
    Simulator(const Options& options, EventLog& log, Signals& signals);
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Runs until a stop signal (or --once is satisfied); returns the exit code.
    int Run();

private:
    enum class ReadResult { Data, Nothing, Closed };

    // Bytes read but not yet delivered (only while pacing).
    struct Arrival {
        std::string bytes;
        LineSettings line;
        double at = 0;
        size_t delivered = 0;
    };

    ReceiverConfig MakeReceiverConfig();
    double Now() const;
    void Log(double now, const Event& event);
    void WaitAndTransfer(double now);
    ReadResult ReadInput(double now);
    void DeliverInput(double now);
    void WriteOutput(double now);
    LineSettings SampleLine();
    LineSettings SettingsOfRead(double now);
    void UpdateWatch();
    void MarkOpen(double now);
    void MarkClosed(double now);
    void DropOutput(double now);
    void HangUp(double now);
    void Nap(double seconds);
    void SaveImage(double now, const std::string& image);
    void SaveMemory(double now, const FlashMemory& memory);

    const Options& FOptions;
    EventLog& FLog;
    Signals& FSignals;
    std::chrono::steady_clock::time_point FStart;
    PtyLink FPty;
    Receiver FReceiver;
    LinePacer FRxPacer;
    LinePacer FTxPacer;
    std::deque<Arrival> FArrivals;
    size_t FQueuedBytes = 0;
    std::vector<char> FReadBuffer;
    LineSettings FLastLine;
    LineSettings FReadLine;  // in force at the last read; baud 0 before the first read since the port opened
    LineWatch FWatch;
    int FWatchedFd = -1;
    bool FPortOpen = false;
};

}  // namespace kavrin::sim
