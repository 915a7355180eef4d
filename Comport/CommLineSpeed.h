// The line rate of a serial device in bits per second, for any rate its driver takes, standard
// or not (400000). Apart from the rest of the backend: the kernel's terminal records that carry a
// free rate cannot be declared in the same source file as <termios.h>.
#pragma once

#include <cstdint>

namespace CommLineSpeed {

// The rate the device transmits at; false with errno set when the device cannot be asked.
bool Read(int fd, uint32_t* bitsPerSecond);
// Sets the transmit and the receive rate together; false with errno set when the device refuses.
// A driver may still round or ignore a rate it accepted: read it back.
bool Apply(int fd, uint32_t bitsPerSecond);

}  // namespace CommLineSpeed
