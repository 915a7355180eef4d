// Host services for the command line: the system's clock and pauses; "letting pending messages
// run" means taking up a SIGINT or SIGTERM. The first signal only sets a flag (all a handler may
// safely do); the loops see it between steps and cancel as a confirmed Cancel would. A second
// signal ends the program at once with exit status 3; the system then releases the port.
#pragma once

#include <cstdint>
#include <functional>

#include "cli/CancelSource.h"
#include "host/HostServices.h"

class TCliHost final : public THostServices, public TCancelSource {
public:
    static constexpr int ImmediateExitStatus = 3;

    // Installs the signal handlers; the destructor puts the defaults back.
    // announceImmediateExit: the handler ends the terminal's line before it exits.
    explicit TCliHost(bool announceImmediateExit);
    ~TCliHost() override;
    TCliHost(const TCliHost&) = delete;
    TCliHost& operator=(const TCliHost&) = delete;

    int32_t ClockMs() override;
    void Sleep(uint32_t milliseconds) override;
    void ProcessMessages() override;

    bool CancelSignalled() const override;
    void SetCancelAction(std::function<void()> action) override;

private:
    std::function<void()> FCancelAction;
};
