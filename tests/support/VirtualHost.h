// Host services for the tests: a virtual millisecond clock that only moves when the code under test
// sleeps or a timed read comes back empty, so every time limit is tested exactly at its edge.
#pragma once

#include <cstdint>
#include <functional>

#include "host/HostServices.h"

class TVirtualHost final : public THostServices {
public:
    int32_t ClockMs() override { return FNow; }
    void Sleep(uint32_t milliseconds) override;
    void ProcessMessages() override;

    void Advance(int64_t milliseconds);
    void SetNow(int32_t now) { FNow = now; }
    int32_t Now() const { return FNow; }

    // Runs on every ProcessMessages: the place where a test clicks, answers or counts.
    std::function<void()> OnProcessMessages;
    long ProcessMessagesCalls = 0;
    int64_t SleptMs = 0;

private:
    int32_t FNow = 0;
};

// The one virtual host of the test program; the fake serial device advances it.
TVirtualHost& VirtualHost();

// Installs a fresh virtual host as the host services for the lifetime of a test.
class TVirtualHostScope {
public:
    TVirtualHostScope();
    ~TVirtualHostScope();
};
