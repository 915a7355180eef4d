// Boot-mode entry: opens the port at 115200 baud, sends a burst of reset commands at four baud
// rates, then polls with "?" until the bootloader greets with a "+" line longer than 10 characters.
// A step function over BootState: 1 open port, 2 reset burst, 3 poll, 4 established, 5 failed.
#pragma once

#include <cstdint>
#include <string>

#include "procedures/UpgradeSession.h"

// The part of the main window that boot-mode entry reaches: the port box's text, the caption of
// the progress label and the visibility of the three notices of its page.
class TBootView {
public:
    virtual ~TBootView() = default;
    virtual std::string PortText() = 0;
    virtual void SetLabel1Caption(const std::string& caption) = 0;
    virtual void SetMemo4Visible(bool visible) = 0;  // "Trying to enter boot mode..."
    virtual void SetMemo5Visible(bool visible) = 0;  // power-cycle advice
    virtual void SetMemo6Visible(bool visible) = 0;  // "Boot mode established!"
};

extern const int32_t BootBaudRates[4];

// Polling for the bootloader advises a power cycle after more than 10 s without its greeting and
// gives up after more than 60 s.
constexpr long double BootAdviceAfterSeconds = 10.0L;
constexpr long double BootGiveUpAfterSeconds = 60.0L;

// Does the work of the session's current BootState once and leaves the state for the next call.
void BootModeStep(TUpgradeSession& session, TBootView& form);
