#include "host/HostServices.h"

#include "Comport/CommWriteWait.h"

namespace {
THostServices* installed = nullptr;
}

void SetHostServices(THostServices* services) {
    installed = services;
    // A write that waits for the device lets the host's pending messages run meanwhile.
    CommWriteWait::SetHook(services != nullptr ? &ProcessMessages : nullptr);
}

THostServices& Host() { return installed ? *installed : SystemHostServices(); }

int32_t HostClockMs() { return Host().ClockMs(); }
void HostSleep(uint32_t milliseconds) { Host().Sleep(milliseconds); }
void ProcessMessages() { Host().ProcessMessages(); }

long double SecondsSince(int32_t earlierMs) {
    // Unsigned subtraction wraps without overflow; the result is read back as signed.
    const auto difference =
        static_cast<int32_t>(static_cast<uint32_t>(HostClockMs()) - static_cast<uint32_t>(earlierMs));
    return static_cast<long double>(difference) * 0.001L;
}
