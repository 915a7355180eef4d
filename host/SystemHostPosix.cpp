/*
 * Serves as the host on the standard library's steady clock, which does not jump when the system
 * time is set.
 */
#include <chrono>
#include <thread>

#include "host/HostServices.h"

namespace {

class TSystemHost final : public THostServices {
public:
    int32_t ClockMs() override {
        const auto elapsed = std::chrono::steady_clock::now() - FStart;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        // Keeps the low 32 bits, so 2147483648 ms reads as -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
    }
    void Sleep(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    void ProcessMessages() override {}

private:
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

}  // namespace

THostServices& SystemHostServices() {
    // Built on the first call, which is where the clock's zero lies.
    static TSystemHost host;
    return host;
}
