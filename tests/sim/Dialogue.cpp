/*
 * Plays the program's part through a ClientPort: reset bursts at several rates, then polling for
 * the line that starts with '+'. The simulator's event log paces the bursts, since each change of
 * rate waits for the logged byte count.
 */
#include "Dialogue.h"

#include <termios.h>

#include <chrono>
#include <thread>

namespace kavrin::sim::test {
namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void SendResetBursts(ClientPort& port, const SimProcess& sim, const std::vector<unsigned>& rates) {
    const std::string wake = "\r";
    const std::string burst = "\rRESET\rRESET\r";
    long long sent = 0;
    // WaitForReceived is given a running total, so the count starts from what earlier traffic
    // logged. Each rate adds 1 + 13 = 14 bytes: with nothing received before, the four of AllRates
    // wait for 14, 28, 42 and 56.
    for (const auto& event : sim.Events()) {
        if (event.Is("rx")) sent += event.Int("len");
    }
    for (const unsigned rate : rates) {
        port.SetBaud(rate);
        port.Write(wake);
        SleepMs(10);
        port.Write(burst);
        SleepMs(25);
        sent += static_cast<long long>(wake.size() + burst.size());
        sim.WaitForReceived(sent, 5.0);
    }
    port.SetBaud(115200);
}

std::optional<std::string> PollGreeting(ClientPort& port, double timeoutSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        port.Write("?\r\n");
        if (auto line = port.WaitForLine('+', 0.05)) return line;
        SleepMs(20);
    }
    return std::nullopt;
}

bool EnterBootloader(ClientPort& port, const SimProcess& sim) {
    SendResetBursts(port, sim, AllRates);
    return PollGreeting(port, 5.0).has_value();
}

bool SendLines(ClientPort& port, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (!port.Write(line + "\r\n")) return false;
    }
    return true;
}

}  // namespace kavrin::sim::test
