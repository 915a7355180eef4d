// The upgrade as the wizard runs it from page 3 on, driven through its own page logic: boot-mode
// entry, then page 4 with the chosen actions, then page 5's upload sequence. Reports the result
// to the outputs and returns the exit status. The port is closed at the end without a log line,
// as at the wizard's program end.
#pragma once

#include <functional>

#include "cli/CancelSource.h"
#include "cli/output/RunOutput.h"
#include "cli/TerminalView.h"
#include "procedures/EmbeddedImages.h"

using TImageSource = std::function<TResourceBlock(const char* type)>;

int RunUpgrade(TTerminalView& view, TRunOutputs& output, TCancelSource& cancel, TImageSource images);
