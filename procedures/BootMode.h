// Boot-mode entry: opens the port at 115200 baud, sends a burst of reset commands at four baud
// rates, then polls with "?" until the bootloader greets with a "+" line longer than 10 characters.
// A step function over BootState: 1 open port, 2 reset burst, 3 poll, 4 established, 5 failed.
#pragma once

#include <cstdint>
#include <string>

#include "procedures/LineHeard.h"
#include "procedures/ReceiverLine.h"

// The states of boot-mode entry, numbered as the activity log and the tests know them; the last
// two are final.
enum class BootState : int8_t { OpenPort = 1, ResetBurst = 2, Poll = 3, Established = 4, Failed = 5 };

// What boot-mode entry keeps between its steps, and what it found out. The port to open is its
// input; the rest belongs to the procedure and is read, never written, by its callers.
struct TBootModeEntry {
    std::string PortText;                   // the port as the user named it
    BootState State = BootState::OpenPort;  // the step the next call does
    int32_t StartTime = 0;                  // clock reading when polling for the bootloader began
    bool AdviceShown = false;               // the power-cycle advice was shown in this run
    uint8_t OpenErrorCode = 0;              // why the port could not be opened (0: it could)
    uint32_t OpenSystemError = 0;           // the platform's error number of that failure
    TLineHeard LineHeard;                   // what the polls of this run heard
    TLineListener LineListener{LineHeard};  // turns the bytes the polls read into LineHeard
    uint32_t LineNoticesLogged = 0;         // the open port's notices already told (CommNotice bits)

    TBootModeEntry() = default;
    TBootModeEntry(const TBootModeEntry&) = delete;
    TBootModeEntry& operator=(const TBootModeEntry&) = delete;
};

// The part of the main window that boot-mode entry reaches: the caption of the progress label and
// the visibility of the three notices of its page.
class TBootView {
public:
    virtual ~TBootView() = default;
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

// Does the work of the entry's current state once and leaves the state for the next call.
void BootModeStep(TBootModeEntry& entry, TReceiverLine& line, TBootView& form);
