// Host services for the window tests: the window's own host underneath, with the clock running
// fast or every pause reported, so that the tests can shorten or watch the loops' waits.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "host/HostServices.h"

// The system's clock running fast, from the moment it is installed, so that the receiver's
// 25-second restart passes in a second; the window's own host still runs the events.
class TFastClockHost final : public THostServices {
public:
    TFastClockHost(THostServices& host, int factor) : FHost(host), FFactor(factor), FStart(host.ClockMs()) {}
    int32_t ClockMs() override { return FStart + (FHost.ClockMs() - FStart) * FFactor; }
    void Sleep(uint32_t milliseconds) override { FHost.Sleep(milliseconds); }
    void ProcessMessages() override { FHost.ProcessMessages(); }

private:
    THostServices& FHost;
    int32_t FFactor;
    int32_t FStart;
};

// The window's own host, telling the test of every pause before it is made.
class TPauseWatchingHost final : public THostServices {
public:
    TPauseWatchingHost(THostServices& host, std::function<void(uint32_t milliseconds)> onPause)
        : FHost(host), FOnPause(std::move(onPause)) {}
    int32_t ClockMs() override { return FHost.ClockMs(); }
    void Sleep(uint32_t milliseconds) override {
        FOnPause(milliseconds);
        FHost.Sleep(milliseconds);
    }
    void ProcessMessages() override { FHost.ProcessMessages(); }

private:
    THostServices& FHost;
    std::function<void(uint32_t)> FOnPause;
};
