#include "procedures/BootMode.h"

#include "Comport/NetworkAddress.h"
#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReceptionTap.h"
#include "link/ReplyReception.h"
#include "procedures/LineHeard.h"
#include "procedures/UpgradeState.h"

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
void ReportLineNotices() {
    const uint32_t fresh = CommPort.Notices() & ~LineNoticesLogged;
    LineNoticesLogged |= fresh;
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

void FailToOpen(TBootView& form) {
    LogMessage(LogOutcome, "Error opening port " + PortPath);
    form.SetLabel1Caption("Error opening port " + PortPath);
    BootState = BootFailed;
}

void OpenPort(TBootView& form) {
    PortPath = PortPathFor(form.PortText());
    form.SetMemo4Visible(false);
    form.SetMemo5Visible(false);
    form.SetMemo6Visible(false);
    PowerCycleAdviceShown = 0;
    OpenErrorCode = 0;
    OpenSystemError = 0;
    BootLineHeard = TLineHeard();

    if (CommPort.IsOpen()) {
        BootState = BootResetBurst;
        return;
    }
    form.SetLabel1Caption("Opening port " + PortPath + "...");
    LogMessage(LogStep, "Opening COM-port " + PortPath);
    try {
        CommPort.SetPortName(PortPath);
        CommPort.SetBaudRate(WorkingBaudRate);
        CommPort.SetParity(NOPARITY);
        CommPort.SetByteSize(8);
        CommPort.SetStopBits(ONESTOPBIT);
        CommPort.Open();
    } catch (const ECommError& error) {
        // Kept for a front end that explains the cause; the wizard's own words name none.
        OpenErrorCode = error.Code;
        OpenSystemError = error.SystemError;
        FailToOpen(form);
        return;
    } catch (...) {
        FailToOpen(form);
        return;
    }
    LineNoticesLogged = 0;
    ReportLineNotices();
    BootState = BootResetBurst;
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

void SendResetBurst(TBootView& form) {
    form.SetMemo4Visible(true);
    // Four rates with their pauses, each rate set and drained through a device server's answers,
    // take longer than the window may wait for its messages: they run twice a rate, outside the
    // guarded parts, so that what they throw is not taken for a port failure.
    for (const int32_t rate : BootBaudRates) {
        if (!BurstPart([rate] {
                CommPort.SetBaudRate(static_cast<uint32_t>(rate));
                CommPort.WriteString("\r");
                HostSleep(PauseAfterCrMs);
            }))
            break;
        ProcessMessages();
        if (!BurstPart([] {
                CommPort.WriteString("\rRESET\rRESET\r");
                CommPort.Flush();
                HostSleep(PauseAfterResetMs);
            }))
            break;
        ProcessMessages();
    }
    CommPort.SetBaudRate(WorkingBaudRate);
    ReportLineNotices();
    SetReadTimeouts(CommPort, 0, 0, PollReadTimeoutMs);
    BootStartTime = HostClockMs();
    BootState = BootPoll;
}

// Removes every character of code 32 or below from both ends.
std::string TrimControls(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

// Hears, for the give-up's diagnosis, every byte the polls read, and nothing else.
class TPollListener final : public TReceptionTap {
public:
    void Heard(uint8_t byte) override { FListener.Heard(byte); }

private:
    TLineListener FListener{BootLineHeard};
};

TPollListener PollListener;

void Poll(TBootView& form) {
    CommPort.WriteString("?\r\n");
    const int secondsPolling = static_cast<int>(SecondsSince(BootStartTime));
    int replied = 0;
    {
        const TReceptionTapScope listening(PollListener);
        replied = WaitForReply(ReplyText, "+", PollWindowSeconds, 1, CommPort, secondsPolling);
    }
    if (replied == 1 && ReplyText.size() >= ShortestGreeting) {
        LogPrintf(LogStep, "Established communication: %s", TrimControls(ReplyText).c_str());
        BootState = BootEstablished;
        form.SetMemo5Visible(false);
        form.SetMemo6Visible(true);
        return;
    }
    if (PowerCycleAdviceShown == 0 && SecondsSince(BootStartTime) > AdviceAfterSeconds) {
        form.SetMemo5Visible(true);
        PowerCycleAdviceShown = 1;
    }
    if (SecondsSince(BootStartTime) > GiveUpAfterSeconds) {
        LogPrintf(LogOutcome, "Timeout while trying to establishing communication to bootloader");
        BootState = BootFailed;
    }
}
}  // namespace

std::string PortPathFor(const std::string& portName) {
    if (IsNetworkPortName(portName)) return portName;
#ifdef _WIN32
    return "\\\\.\\" + portName;
#else
    if (!portName.empty() && portName[0] == '/') return portName;
    return "/dev/" + portName;
#endif
}

void BootModeStep(TBootView& form) {
    switch (BootState) {
        case BootOpenPort: OpenPort(form); break;
        case BootResetBurst: SendResetBurst(form); break;
        case BootPoll: Poll(form); break;
        default: break;
    }
}
