#include "procedures/BootMode.h"

#include "Comport/PortPath.h"
#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReplyReception.h"
#include "procedures/BurstRate.h"
#include "procedures/LineHeard.h"

const int32_t BootBaudRates[4] = {4800, 9600, 115200, 400000};

namespace {
constexpr uint32_t WorkingBaudRate = 115200;
constexpr uint32_t PauseAfterCrMs = 10;
constexpr uint32_t PauseAfterResetMs = 25;
constexpr int PollReadTimeoutMs = 50;
constexpr float PollWindowSeconds = 0.05f;
constexpr long double AdviceAfterSeconds = BootAdviceAfterSeconds;
constexpr long double GiveUpAfterSeconds = BootGiveUpAfterSeconds;

// Tells, once per connection, what a port over the network cannot do as a local device does: the
// burst then reaches the receiver differently from what the user may expect.
void ReportLineNotices(TBootModeEntry& entry, TReceiverLine& line) {
    const uint32_t fresh = line.CommPort.Notices() & ~entry.LineNoticesLogged;
    entry.LineNoticesLogged |= fresh;
    if (fresh & CommNotice::RawConnection)
        LogMessage(LogStep,
                   "Raw TCP connection: baud rates cannot be set; the reset burst goes out at the device "
                   "server's own rate");
    if (fresh & CommNotice::ControlRefused)
        LogMessage(LogStep,
                   "The device server does not take serial-port control: baud rates cannot be set; the reset "
                   "burst goes out at its own rate");
    if (fresh & CommNotice::SettingsUnconfirmed)
        LogMessage(LogStep, "The device server does not report its line settings: baud rates are set unconfirmed");
}

void FailToOpen(TBootModeEntry& entry, const TReceiverLine& line, TBootView& form) {
    LogMessage(LogOutcome, "Error opening port " + line.PortPath);
    form.SetLabel1Caption("Error opening port " + line.PortPath);
    entry.State = BootState::Failed;
}

void OpenPort(TBootModeEntry& entry, TReceiverLine& line, TBootView& form) {
    line.PortPath = PortPathFor(entry.PortText);
    form.SetMemo4Visible(false);
    form.SetMemo5Visible(false);
    form.SetMemo6Visible(false);
    entry.AdviceShown = false;
    entry.OpenErrorCode = 0;
    entry.OpenSystemError = 0;
    entry.LineHeard = TLineHeard();

    if (line.CommPort.IsOpen()) {
        entry.State = BootState::ResetBurst;
        return;
    }
    form.SetLabel1Caption("Opening port " + line.PortPath + "...");
    LogMessage(LogStep, "Opening COM-port " + line.PortPath);
    try {
        line.CommPort.SetPortName(line.PortPath);
        line.CommPort.SetBaudRate(WorkingBaudRate);
        line.CommPort.SetParity(NOPARITY);
        line.CommPort.SetByteSize(8);
        line.CommPort.SetStopBits(ONESTOPBIT);
        line.CommPort.Open();
    } catch (const ECommError& error) {
        // Kept for a front end that explains the cause; the wizard's own words name none.
        entry.OpenErrorCode = error.Code;
        entry.OpenSystemError = error.SystemError;
        FailToOpen(entry, line, form);
        return;
    } catch (...) {
        FailToOpen(entry, line, form);
        return;
    }
    entry.LineNoticesLogged = 0;
    ReportLineNotices(entry, line);
    entry.State = BootState::ResetBurst;
}

// Runs one part of the reset burst; false when the device refused the rate or a write failed, which
// ends the burst (polling follows anyway).
template <typename Part>
bool BurstPart(Part part) {
    try {
        part();
        return true;
    } catch (...) {
        return false;
    }
}

void SendResetBurst(TBootModeEntry& entry, TReceiverLine& line, TBootView& form) {
    form.SetMemo4Visible(true);
    // Four rates with their pauses, each rate set and drained through a device server's answers,
    // take longer than the window may wait for its messages: they run twice a rate, outside the
    // guarded parts, so that what they throw is not taken for a port failure.
    for (const int32_t rate : BootBaudRates) {
        if (!BurstPart([&line, rate] {
                SetBurstRate(line.CommPort, static_cast<uint32_t>(rate));
                line.CommPort.WriteString("\r");
                HostSleep(PauseAfterCrMs);
            }))
            break;
        ProcessMessages();
        if (!BurstPart([&line] {
                line.CommPort.WriteString("\rRESET\rRESET\r");
                line.CommPort.Flush();
                HostSleep(PauseAfterResetMs);
            }))
            break;
        ProcessMessages();
    }
    line.CommPort.SetBaudRate(WorkingBaudRate);
    ReportLineNotices(entry, line);
    SetReadTimeouts(line.CommPort, 0, 0, PollReadTimeoutMs);
    entry.StartTime = HostClockMs();
    entry.State = BootState::Poll;
}

// Removes every character of code 32 or below from both ends.
std::string TrimControls(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

// The entry's listener hears, for the give-up's diagnosis, every byte the polls read, and nothing
// else: it listens only while a poll waits, on every way out of the wait.
class TPollListening {
public:
    TPollListening(TBootModeEntry& entry, TReceiverLine& line) : FLine(line) { FLine.Tap = &entry.LineListener; }
    ~TPollListening() { FLine.Tap = nullptr; }
    TPollListening(const TPollListening&) = delete;
    TPollListening& operator=(const TPollListening&) = delete;

private:
    TReceiverLine& FLine;
};

void Poll(TBootModeEntry& entry, TReceiverLine& line, TBootView& form) {
    line.CommPort.WriteString("?\r\n");
    const int secondsPolling = static_cast<int>(SecondsSince(entry.StartTime));
    int replied = 0;
    {
        const TPollListening listening(entry, line);
        replied = WaitForReply(line, line.ReplyText, "+", PollWindowSeconds, 1, line.CommPort, secondsPolling);
    }
    if (replied == 1 && line.ReplyText.size() >= ShortestGreeting) {
        LogPrintf(LogStep, "Established communication: %s", TrimControls(line.ReplyText).c_str());
        entry.State = BootState::Established;
        form.SetMemo5Visible(false);
        form.SetMemo6Visible(true);
        return;
    }
    if (!entry.AdviceShown && SecondsSince(entry.StartTime) > AdviceAfterSeconds) {
        form.SetMemo5Visible(true);
        entry.AdviceShown = true;
    }
    if (SecondsSince(entry.StartTime) > GiveUpAfterSeconds) {
        LogPrintf(LogOutcome, "Timeout while trying to establishing communication to bootloader");
        entry.State = BootState::Failed;
    }
}
}  // namespace

void BootModeStep(TBootModeEntry& entry, TReceiverLine& line, TBootView& form) {
    switch (entry.State) {
        case BootState::OpenPort: OpenPort(entry, line, form); break;
        case BootState::ResetBurst: SendResetBurst(entry, line, form); break;
        case BootState::Poll: Poll(entry, line, form); break;
        default: break;
    }
}
