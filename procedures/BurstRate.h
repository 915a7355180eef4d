// One rate of the reset burst. A real driver may not make every rate: a PC's own 16550 port runs at
// most 115200 baud, keeps its old rate when asked for 400000 and says nothing; the port reads the
// rate back and refuses. The user then learns in words that the burst missed that rate.
#pragma once

#include <cstdint>

#include "Comport/comm.h"

// Sets the rate, as TCommPort::SetBaudRate does; a rate the port cannot run at is logged as such
// before the refusal goes on to the caller.
void SetBurstRate(TCommPort& port, uint32_t baudRate);
