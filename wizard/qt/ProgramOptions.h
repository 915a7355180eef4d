// The wizard's own options, read with the toolkit's command-line parser before any window system
// is needed: --help and --version answer in the words every windowed front end uses. Options of
// the toolkit itself (-platform, -style, ...) are left to the application object.
#pragma once

#include <string>

// What to print on stdout before ending with status 0; empty when the window is to open.
std::string ProgramOptionsAnswer(int argc, char** argv);
