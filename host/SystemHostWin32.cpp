/*
 * Serves as the host on Windows, with a clock that counts from the first request for it.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "host/HostServices.h"

namespace {

class TSystemHost final : public THostServices {
public:
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
    int32_t ClockMs() override { return static_cast<int32_t>(GetTickCount() - FStart); }
    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
    void ProcessMessages() override {}

private:
    DWORD FStart = GetTickCount();
};

}  // namespace

THostServices& SystemHostServices() {
    static TSystemHost host;
    return host;
}
