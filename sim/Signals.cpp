/*
 * Turns signals into two process-wide flags: the handlers only set them, and the caller reads them
 * later in ordinary code.
 */
#include "Signals.h"

namespace kavrin::sim {
namespace {

volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gPowerCycle = 0;

void OnStop(int) { gStop = 1; }
void OnPowerCycle(int) { gPowerCycle = 1; }

}  // namespace

bool Signals::Install() {
    // Writes to a reader that went away must fail with an error, not kill us.
    signal(SIGPIPE, SIG_IGN);
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGUSR1);
    // The previous mask lands in FWaitMask; removing just these three keeps whatever else was
    // blocked before still blocked during the wait.
    if (sigprocmask(SIG_BLOCK, &handled, &FWaitMask) != 0) return false;
    sigdelset(&FWaitMask, SIGINT);
    sigdelset(&FWaitMask, SIGTERM);
    sigdelset(&FWaitMask, SIGUSR1);
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    struct sigaction power {};
    power.sa_handler = OnPowerCycle;
    sigemptyset(&power.sa_mask);
    return sigaction(SIGINT, &stop, nullptr) == 0 && sigaction(SIGTERM, &stop, nullptr) == 0 &&
           sigaction(SIGUSR1, &power, nullptr) == 0;
}

bool Signals::StopRequested() const { return gStop != 0; }

// Clears the flag as it reports it, so several SIGUSR1 handled before one call count as a single
// power cycle.
bool Signals::TakePowerCycle() {
    if (gPowerCycle == 0) return false;
    gPowerCycle = 0;
    return true;
}

}  // namespace kavrin::sim
