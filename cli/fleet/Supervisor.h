// Many receivers from one command: every port's upgrade runs as a single run of this same program
// in a child process (`--json -p PORT` and the upgrade's options), read by this supervisor. A
// crash, a hang-up or garbage stays inside its own run, and each receiver gets byte for byte what
// a single run sends it. The supervisor shows the runs, sees that every Ctrl-C reaches each of them
// (ChildProcess.h), and ends with a summary and the most serious exit status (ExitOrder.h).
#pragma once

#include "cli/Options.h"
#include "cli/OutputStream.h"

int RunMany(const TCliOptions& options, TOutputStream& out, TOutputStream& err);
