#include "procedures/BootMode.h"

#include "Comport/PortPath.h"
#include "host/HostServices.h"
#include "host/Reporting.h"
#include "link/ReplyReception.h"
#include "procedures/BurstRate.h"
#include "procedures/LineHeard.h"
#include "procedures/UpgradeSession.h"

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
void ReportLineNotices(TUpgradeSession& session) {
    const uint32_t fresh = session.CommPort.Notices() & ~session.LineNoticesLogged;
    session.LineNoticesLogged |= fresh;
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

void FailToOpen(TUpgradeSession& session, TBootView& form) {
    LogMessage(LogOutcome, "Error opening port " + session.PortPath);
    form.SetLabel1Caption("Error opening port " + session.PortPath);
    session.BootState = BootFailed;
}

void OpenPort(TUpgradeSession& session, TBootView& form) {
    session.PortPath = PortPathFor(form.PortText());
    form.SetMemo4Visible(false);
    form.SetMemo5Visible(false);
    form.SetMemo6Visible(false);
    session.PowerCycleAdviceShown = 0;
    session.OpenErrorCode = 0;
    session.OpenSystemError = 0;
    session.BootLineHeard = TLineHeard();

    if (session.CommPort.IsOpen()) {
        session.BootState = BootResetBurst;
        return;
    }
    form.SetLabel1Caption("Opening port " + session.PortPath + "...");
    LogMessage(LogStep, "Opening COM-port " + session.PortPath);
    try {
        session.CommPort.SetPortName(session.PortPath);
        session.CommPort.SetBaudRate(WorkingBaudRate);
        session.CommPort.SetParity(NOPARITY);
        session.CommPort.SetByteSize(8);
        session.CommPort.SetStopBits(ONESTOPBIT);
        session.CommPort.Open();
    } catch (const ECommError& error) {
        // Kept for a front end that explains the cause; the wizard's own words name none.
        session.OpenErrorCode = error.Code;
        session.OpenSystemError = error.SystemError;
        FailToOpen(session, form);
        return;
    } catch (...) {
        FailToOpen(session, form);
        return;
    }
    session.LineNoticesLogged = 0;
    ReportLineNotices(session);
    session.BootState = BootResetBurst;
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

void SendResetBurst(TUpgradeSession& session, TBootView& form) {
    form.SetMemo4Visible(true);
    // Four rates with their pauses, each rate set and drained through a device server's answers,
    // take longer than the window may wait for its messages: they run twice a rate, outside the
    // guarded parts, so that what they throw is not taken for a port failure.
    for (const int32_t rate : BootBaudRates) {
        if (!BurstPart([&session, rate] {
                SetBurstRate(session.CommPort, static_cast<uint32_t>(rate));
                session.CommPort.WriteString("\r");
                HostSleep(PauseAfterCrMs);
            }))
            break;
        ProcessMessages();
        if (!BurstPart([&session] {
                session.CommPort.WriteString("\rRESET\rRESET\r");
                session.CommPort.Flush();
                HostSleep(PauseAfterResetMs);
            }))
            break;
        ProcessMessages();
    }
    session.CommPort.SetBaudRate(WorkingBaudRate);
    ReportLineNotices(session);
    SetReadTimeouts(session.CommPort, 0, 0, PollReadTimeoutMs);
    session.BootStartTime = HostClockMs();
    session.BootState = BootPoll;
}

// Removes every character of code 32 or below from both ends.
std::string TrimControls(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

// The session's listener hears, for the give-up's diagnosis, every byte the polls read, and nothing
// else: it listens only while a poll waits, on every way out of the wait.
class TPollListening {
public:
    explicit TPollListening(TUpgradeSession& session) : FSession(session) { FSession.Tap = &FSession.BootLineListener; }
    ~TPollListening() { FSession.Tap = nullptr; }
    TPollListening(const TPollListening&) = delete;
    TPollListening& operator=(const TPollListening&) = delete;

private:
    TUpgradeSession& FSession;
};

void Poll(TUpgradeSession& session, TBootView& form) {
    session.CommPort.WriteString("?\r\n");
    const int secondsPolling = static_cast<int>(SecondsSince(session.BootStartTime));
    int replied = 0;
    {
        const TPollListening listening(session);
        replied = WaitForReply(session, session.ReplyText, "+", PollWindowSeconds, 1, session.CommPort, secondsPolling);
    }
    if (replied == 1 && session.ReplyText.size() >= ShortestGreeting) {
        LogPrintf(LogStep, "Established communication: %s", TrimControls(session.ReplyText).c_str());
        session.BootState = BootEstablished;
        form.SetMemo5Visible(false);
        form.SetMemo6Visible(true);
        return;
    }
    if (session.PowerCycleAdviceShown == 0 && SecondsSince(session.BootStartTime) > AdviceAfterSeconds) {
        form.SetMemo5Visible(true);
        session.PowerCycleAdviceShown = 1;
    }
    if (SecondsSince(session.BootStartTime) > GiveUpAfterSeconds) {
        LogPrintf(LogOutcome, "Timeout while trying to establishing communication to bootloader");
        session.BootState = BootFailed;
    }
}
}  // namespace

void BootModeStep(TUpgradeSession& session, TBootView& form) {
    switch (session.BootState) {
        case BootOpenPort: OpenPort(session, form); break;
        case BootResetBurst: SendResetBurst(session, form); break;
        case BootPoll: Poll(session, form); break;
        default: break;
    }
}
