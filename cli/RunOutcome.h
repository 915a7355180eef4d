// The one line that ends a session on stderr: what was done, and, after a failure, the reason
// from the activity log and the state the receiver is really in, so that the engineer knows what
// to do next. It says only what the run has seen happen.
#pragma once

#include <string>

#include "upgrade/RunEvents.h"

// exitStatus: of the run (ExitStatus.h). done: what the session got done, as the page logic's events
// told it (its Outcome is not read: the exit status says it). reason: the last activity-log line or
// the port error.
std::string ResultLine(int exitStatus, const TSessionEnd& done, const std::string& reason);
