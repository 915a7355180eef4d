#include "LineWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>

#include "LineSpeed.h"

namespace kavrin::sim {
namespace {

// While bytes wait: well inside the shortest time a program leaves between writing at one rate
// and setting the next (the reset burst waits 25 ms after draining).
constexpr auto Period = std::chrono::milliseconds(1);
// Nothing waiting: asleep until bytes arrive; this only bounds how long a stop takes.
constexpr int IdleMs = 50;
// Nobody holds the terminal side: poll() reports the hang-up at once, so nap instead of spinning.
// Short enough to look at the first rate a program sets after opening.
constexpr auto ClosedNap = std::chrono::milliseconds(10);

}  // namespace

LineWatch::LineWatch() : FThread([this] { Run(); }) {
    // Where allowed, the watch runs ahead of ordinary work, so that a loaded machine cannot keep it
    // from looking; it sleeps nearly all the time. Without the privilege it runs as it is.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(FThread.native_handle(), SCHED_FIFO, &param);
}

LineWatch::~LineWatch() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void LineWatch::Watch(int masterFd) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FFd = masterFd;
        FSeen.clear();
    }
    FWake.notify_all();
}

std::vector<LineSettings> LineWatch::Take() {
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<LineSettings> seen;
    seen.swap(FSeen);
    return seen;
}

void LineWatch::Run() {
    const auto stopping = [this] { return FStop; };
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStop) {
        if (FFd < 0) {
            FWake.wait(lock, [this] { return FStop || FFd >= 0; });
            continue;
        }
        // The descriptor stays open while the lock is held: Watch(-1) comes before closing it.
        const int fd = FFd;
        int unread = 0;
        if (ioctl(fd, TIOCINQ, &unread) == 0 && unread > 0) {
            LineSettings line;
            if (ReadLineSettings(fd, line) && std::find(FSeen.begin(), FSeen.end(), line) == FSeen.end()) {
                FSeen.push_back(line);
            }
            FWake.wait_for(lock, Period, stopping);
            continue;
        }
        // Nothing unread: sleep until bytes arrive. Should the descriptor be closed meanwhile,
        // poll() still holds the file it was given, and the loop looks at FFd again before use.
        lock.unlock();
        pollfd port{fd, POLLIN, 0};
        const int ready = poll(&port, 1, IdleMs);
        lock.lock();
        if (ready > 0 && (port.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            FWake.wait_for(lock, ClosedNap, stopping);
    }
}

}  // namespace kavrin::sim
