// What the program needs to know about the terminal it runs in.
#pragma once

#include <cstdio>

bool IsTerminal(std::FILE* stream);

// Columns of the terminal on stderr; 80 when it cannot tell.
int TerminalColumns();
