#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ClientPort.h"
#include "sim/driver/SimProcess.h"

// The upgrade tool's side of the conversation, as the tests need it.

namespace kavrin::sim::test {

inline const std::vector<unsigned> AllRates = {4800, 9600, 115200, 400000};

// Per rate: set it, "\r", 10 ms, "\rRESET\rRESET\r", 25 ms, as the upgrade
// tool does; before changing the rate it also waits until the simulator has
// read the burst, which the tool cannot do but a test on a busy machine must.
// Ends at 115200.
void SendResetBursts(ClientPort& port, const SimProcess& sim, const std::vector<unsigned>& rates);

// Polls "?" about every 70 ms, listening 50 ms each time, until a line
// starting with "+" comes back or time is up.
std::optional<std::string> PollGreeting(ClientPort& port, double timeoutSeconds);

// Reset bursts at all rates, then polls for the greeting.
bool EnterBootloader(ClientPort& port, const SimProcess& sim);

// Sends each line with CR LF, one write per line.
bool SendLines(ClientPort& port, const std::vector<std::string>& lines);

}  // namespace kavrin::sim::test
