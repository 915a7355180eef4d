// The standard error box for a failure that no handler expected (wizard/FailureText.h); the
// program goes on running.
#pragma once

#include "wizard/FailureText.h"

void ShowUnexpectedFailure();
