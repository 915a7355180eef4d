// --probe: listens to the port at each rate of the reset burst, sending nothing, and says in plain
// words what the line carries at each. Field engineers check the cabling with it before an upgrade.
#pragma once

#include <string>
#include <vector>

#include "cli/OutputStream.h"
#include "procedures/LineProbe.h"

// Long enough to hear a whole line from a receiver that talks once a second.
constexpr double ProbeSecondsPerRate = 2.0;

// One line per rate: "  9600 baud: lines that were not ...".
std::string ProbeReportText(const std::vector<TProbeResult>& results);

// Whether anything at all was heard at any rate.
bool AnythingHeard(const std::vector<TProbeResult>& results);

// stdout gets one line per rate, stderr what goes on and a closing verdict (quiet: errors only).
// Returns the exit status: 0 something was heard, 1 the line is silent, 4 the port failed.
int ProbePort(const std::string& port, bool quiet, TOutputStream& out, TOutputStream& err);
