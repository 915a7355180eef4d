// The host services of a windowed front end: the system's clock and pause, and the toolkit's
// message pump as the procedure loops' message run. The main window can be closed from its title
// bar while a loop runs inside one of its event handlers; the loop must then end promptly.
#pragma once

#include "host/HostServices.h"

// Thrown out of a procedure loop's message run after the main window was closed during the loop:
// it unwinds the loop and the step it was in, down to the event handler that started the loop.
class EWindowClosed {};

class TWindowHostServices : public THostServices {
public:
    int32_t ClockMs() override;
    void Sleep(uint32_t milliseconds) override;
    // Runs the pending window messages; throws EWindowClosed once StopRunningLoop was called, and
    // TRunStopped once after StopRunNow.
    void ProcessMessages() final;

    // The main window went away while a loop ran: the loop must end at its next message run.
    void StopRunningLoop() { FStopRequested = true; }
    // The loop has ended.
    void LoopStopped() { FStopRequested = false; }
    // A confirmed cancel ends the run under way at the next message run, out of whatever wait it is
    // in; a handler calls this and returns, so that nothing is thrown through the toolkit's dispatch.
    void StopRunNow() { FStopRunNow = true; }

protected:
    // The toolkit's own: runs every pending window message, then returns.
    virtual void RunPendingMessages() = 0;

private:
    bool FStopRequested = false;
    bool FStopRunNow = false;
};
