#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "LineSettings.h"

namespace kavrin::sim {

// Watches the line settings on a thread of its own while bytes wait unread on the pseudo-terminal.
// The terminal keeps no record of the rate each byte was written at, and the simulator's loop
// learns the settings only when it reads; on a busy machine it may read a burst only after the
// program has moved on to the next rate. The watch, looking every millisecond, sees the settings
// that were in force while those bytes waited, so the receiver can be given them as sent at the
// rate it listens at.
class LineWatch {
public:
    LineWatch();
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;
    ~LineWatch();

    // The pseudo-terminal master to watch; -1 stops watching (before the descriptor is closed).
    void Watch(int masterFd);
    // The distinct settings seen with bytes unread since the last call, oldest first.
    std::vector<LineSettings> Take();

private:
    void Run();

    std::mutex FMutex;
    std::condition_variable FWake;
    int FFd = -1;
    bool FStop = false;
    std::vector<LineSettings> FSeen;
    std::thread FThread;
};

}  // namespace kavrin::sim
