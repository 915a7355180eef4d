#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "LinePacer.h"
#include "LineSettings.h"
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
    void MarkOpen(double now);
    void MarkClosed(double now);
    void DropOutput(double now);
    void HangUp(double now);
    void Nap(double seconds);
    void SaveImage(double now, const std::string& image);
    void SaveMemory(double now, const FlashMemory& memory);

    const Options& options_;
    EventLog& log_;
    Signals& signals_;
    std::chrono::steady_clock::time_point start_;
    PtyLink pty_;
    Receiver receiver_;
    LinePacer rxPacer_;
    LinePacer txPacer_;
    std::deque<Arrival> arrivals_;
    size_t queuedBytes_ = 0;
    std::vector<char> readBuffer_;
    LineSettings lastLine_;
    bool portOpen_ = false;
};

}  // namespace kavrin::sim
