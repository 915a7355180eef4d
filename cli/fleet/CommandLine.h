// A Windows program gets one command line, which its C runtime cuts into arguments again: blanks
// part them, double quotes group them, and backslashes count only before a double quote. This
// joins arguments so that the child sees exactly them.
#pragma once

#include <string>
#include <vector>

std::string WindowsCommandLine(const std::vector<std::string>& args);
