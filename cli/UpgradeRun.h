// The upgrade as the wizard runs it from page 3 on, driven through its own page logic: boot-mode
// entry, then page 4 with the chosen actions, then page 5's upload sequence. Reports the result
// to the outputs and returns the exit status. The port is closed at the end without a log line,
// as at the wizard's program end. What happened comes from the page logic's events to the view.
#pragma once

#include "cli/CancelSource.h"
#include "cli/TerminalView.h"
#include "cli/output/RunOutput.h"
#include "wizard/WizardPages.h"

// pages: the page logic over view, its image source set; it owns the upgrade session of the run.
int RunUpgrade(TWizardPages& pages, TTerminalView& view, TRunOutputs& output, TCancelSource& cancel);
