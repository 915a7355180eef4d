#pragma once

#include <signal.h>

namespace kavrin::sim {

// SIGINT/SIGTERM ask for a clean exit, SIGUSR1 for a power cycle. They stay
// blocked except while waiting in ppoll() with WaitMask(), so none is missed
// between checking the flags and going to sleep.
class Signals {
public:
    bool Install();
    const sigset_t* WaitMask() const { return &FWaitMask; }
    bool StopRequested() const;
    bool TakePowerCycle();

private:
    sigset_t FWaitMask{};
};

}  // namespace kavrin::sim
