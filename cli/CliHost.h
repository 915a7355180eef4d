// Host services for the command line: the system's clock and pauses; "letting pending messages
// run" runs the run's message action, which takes up SIGINT, SIGTERM and SIGHUP. A handler only
// counts the signals (all a handler may safely do); the main thread sees the count within the
// slice of its current wait. The first signal cancels; the second ends the run at once, with its
// result written on the main thread. SIGHUP, the terminal gone, counts like the others, unless the
// program was started with it ignored (nohup).
#pragma once

#include <cstdint>
#include <functional>

#include "cli/CancelSource.h"
#include "host/HostServices.h"

class TCliHost final : public THostServices, public TCancelSource {
public:
    // A main thread stuck in a call that never lets messages run (a name lookup of a device
    // server) still ends this long after the second signal, without its result.
    static constexpr unsigned StuckExitSeconds = 3;
    static constexpr int StuckExitStatus = 3;

    // Installs the signal handlers; the destructor puts the earlier ones back.
    // liveLine: a stuck exit ends the terminal's live line first.
    explicit TCliHost(bool liveLine);
    ~TCliHost() override;
    TCliHost(const TCliHost&) = delete;
    TCliHost& operator=(const TCliHost&) = delete;

    int32_t ClockMs() override;
    void Sleep(uint32_t milliseconds) override;
    void ProcessMessages() override;

    bool CancelSignalled() const override;
    bool EndAtOnceSignalled() const override;
    void SetMessageAction(std::function<void()> action) override;

private:
    std::function<void()> FMessageAction;
};
