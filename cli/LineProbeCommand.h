// --probe: listens to the port at each rate of the reset burst, then sends one "?" at 115200 baud
// (a receiver waiting in its bootloader only speaks when spoken to; the poll changes nothing on a
// receiver), and says in plain words what the line carried at each. Field engineers check the
// cabling with it before an upgrade.
#pragma once

#include <string>
#include <vector>

#include "cli/OutputStream.h"
#include "procedures/LineProbe.h"

// Long enough to hear a whole line from a receiver that talks once a second.
constexpr double ProbeSecondsPerRate = 2.0;
// The bootloader answers a poll within milliseconds; a second leaves room for a slow line.
constexpr double ProbePollSeconds = 1.0;

// One line per rate: "  9600 baud: lines that were not ...", then " 115200 baud after one \"?\": ...".
std::string ProbeReportText(const std::vector<TProbeResult>& results);

// Whether anything at all was heard at any rate.
bool AnythingHeard(const std::vector<TProbeResult>& results);

// stdout gets one line per rate, stderr what goes on and a closing verdict (quiet: errors only).
// Returns the exit status: 0 something was heard, 1 the line is silent, 4 the port failed.
int ProbePort(const std::string& port, bool quiet, TOutputStream& out, TOutputStream& err);
