// --list-ports: the serial ports present, one a line: the name to give --port, then what it is.
#pragma once

#include <cstdio>

// Returns the exit status.
int ListPorts(std::FILE* out);
