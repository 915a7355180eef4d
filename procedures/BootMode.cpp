#include "procedures/BootMode.h"

#include "link/HostServices.h"
#include "link/ReplyReception.h"
#include "procedures/UpgradeState.h"
#include "wizard/Reporting.h"

const int32_t BootBaudRates[4] = {4800, 9600, 115200, 400000};

namespace {
constexpr uint32_t WorkingBaudRate = 115200;
constexpr uint32_t PauseAfterCrMs = 10;
constexpr uint32_t PauseAfterResetMs = 25;
constexpr int PollReadTimeoutMs = 50;
constexpr float PollWindowSeconds = 0.05f;
constexpr size_t ShortestGreeting = 11;
constexpr long double AdviceAfterSeconds = 10.0L;
constexpr long double GiveUpAfterSeconds = 60.0L;

void OpenPort(TBootView& form) {
    PortPath = PortPathFor(form.PortText());
    form.SetMemo4Visible(false);
    form.SetMemo5Visible(false);
    form.SetMemo6Visible(false);
    PowerCycleAdviceShown = 0;

    if (CommPort.IsOpen()) {
        BootState = 2;
        return;
    }
    form.SetLabel1Caption("Opening port " + PortPath + "...");
    LogMessage(2, "Opening COM-port " + PortPath);
    try {
        CommPort.SetPortName(PortPath);
        CommPort.SetBaudRate(WorkingBaudRate);
        CommPort.SetParity(NOPARITY);
        CommPort.SetByteSize(8);
        CommPort.SetStopBits(ONESTOPBIT);
        CommPort.Open();
    } catch (...) {
        LogMessage(1, "Error opening port " + PortPath);
        form.SetLabel1Caption("Error opening port " + PortPath);
        BootState = 5;
        return;
    }
    BootState = 2;
}

void SendResetBurst(TBootView& form) {
    form.SetMemo4Visible(true);
    try {
        for (const int32_t rate : BootBaudRates) {
            CommPort.SetBaudRate(static_cast<uint32_t>(rate));
            CommPort.WriteString("\r");
            HostSleep(PauseAfterCrMs);
            CommPort.WriteString("\rRESET\rRESET\r");
            CommPort.Flush();
            HostSleep(PauseAfterResetMs);
        }
    } catch (...) {
        // A rate the device refuses, or a failed write, ends the burst; polling follows anyway.
    }
    CommPort.SetBaudRate(WorkingBaudRate);
    SetReadTimeouts(CommPort, 0, 0, PollReadTimeoutMs);
    BootStartTime = HostClockMs();
    BootState = 3;
}

// Removes every character of code 32 or below from both ends.
std::string TrimControls(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

void Poll(TBootView& form) {
    CommPort.WriteString("?\r\n");
    const int secondsPolling = static_cast<int>(SecondsSince(BootStartTime));
    if (WaitForReply(ReplyText, "+", PollWindowSeconds, 1, CommPort, secondsPolling) == 1 &&
        ReplyText.size() >= ShortestGreeting) {
        LogPrintf(2, "Established communication: %s", TrimControls(ReplyText).c_str());
        BootState = 4;
        form.SetMemo5Visible(false);
        form.SetMemo6Visible(true);
        return;
    }
    if (PowerCycleAdviceShown == 0 && SecondsSince(BootStartTime) > AdviceAfterSeconds) {
        form.SetMemo5Visible(true);
        PowerCycleAdviceShown = 1;
    }
    if (SecondsSince(BootStartTime) > GiveUpAfterSeconds) {
        LogPrintf(1, "Timeout while trying to establishing communication to bootloader");
        BootState = 5;
    }
}
}  // namespace

std::string PortPathFor(const std::string& portName) {
#ifdef _WIN32
    return "\\\\.\\" + portName;
#else
    if (!portName.empty() && portName[0] == '/') return portName;
    return "/dev/" + portName;
#endif
}

void BootModeStep(TBootView& form) {
    switch (BootState) {
        case 1: OpenPort(form); break;
        case 2: SendResetBurst(form); break;
        case 3: Poll(form); break;
        default: break;
    }
}
