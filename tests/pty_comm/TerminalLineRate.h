// The rate a terminal's line runs at, read through the kernel's free-rate record, independently
// of the port's own code.
#pragma once

#include <cstdint>

// 0 when the rate cannot be read.
uint32_t TerminalLineRate(int fd);
