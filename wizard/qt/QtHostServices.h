// The wizard's host services: the system's clock and pause, and Qt's event processing as the
// message pump of the procedure loops.
#pragma once

#include "host/HostServices.h"

// Thrown out of a procedure loop's message run after the main window was closed during the loop:
// it unwinds the loop and the step it was in, down to the event handler that started the loop.
class EWindowClosed {};

class TQtHostServices final : public THostServices {
public:
    int32_t ClockMs() override;
    void Sleep(uint32_t milliseconds) override;
    // Runs the pending events; throws EWindowClosed once StopRunningLoop was called.
    void ProcessMessages() override;

    // The main window went away while a loop ran: the loop must end at its next message run.
    void StopRunningLoop() { FStopRequested = true; }
    // The loop has ended.
    void LoopStopped() { FStopRequested = false; }

private:
    bool FStopRequested = false;
};
