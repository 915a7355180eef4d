/*
 * Passes clock and pause to the system's services, and turns the stop flags into exceptions after
 * the pending messages have run.
 */
#include "wizard/WindowHostServices.h"

#include "upgrade/RunStopped.h"

int32_t TWindowHostServices::ClockMs() { return SystemHostServices().ClockMs(); }

void TWindowHostServices::Sleep(uint32_t milliseconds) { SystemHostServices().Sleep(milliseconds); }

void TWindowHostServices::ProcessMessages() {
    RunPendingMessages();
    // Tested first, so a closed window wins over a cancel. This flag stays set until LoopStopped,
    // while the cancel flag is spent by one throw.
    if (FStopRequested) throw EWindowClosed();
    if (FStopRunNow) {
        FStopRunNow = false;
        throw TRunStopped();
    }
}
