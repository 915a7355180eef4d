// What the procedures need of their host: the millisecond clock, a pause, and a chance for
// pending window messages to run. The wizard plugs in its event processing, the command line its
// own, the tests a virtual clock in which pauses and empty timed reads advance time.
#pragma once

#include <cstdint>

class THostServices {
public:
    virtual ~THostServices() = default;
    // Milliseconds since program start; wraps like a signed 32-bit counter.
    virtual int32_t ClockMs() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Lets pending window messages run; returns at once.
    virtual void ProcessMessages() = 0;
};

// The services of the real machine: monotonic clock, real sleep, no messages to run.
THostServices& SystemHostServices();

// Installs the host's services; nullptr puts back the system's.
void SetHostServices(THostServices* services);
THostServices& Host();

int32_t HostClockMs();
void HostSleep(uint32_t milliseconds);
void ProcessMessages();

// Seconds since an earlier clock reading: the difference taken as a signed 32-bit value, times
// 0.001 in extended precision. Whole seconds shown to the user truncate this toward zero.
long double SecondsSince(int32_t earlierMs);
