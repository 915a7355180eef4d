#pragma once

#include <string>

namespace kavrin::sim {

// How the terminal side has set up the serial line (what the program chose).
struct LineSettings {
    unsigned baud = 0;
    unsigned dataBits = 8;
    char parity = 'N';  // 'N', 'E', 'O', 'M' (mark) or 'S' (space)
    unsigned stopBits = 1;

    // Start bit, data bits, parity bit, stop bits: the line time of one byte.
    unsigned BitsPerByte() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
    // "8N1" style.
    std::string Frame() const;
};

bool operator==(const LineSettings& a, const LineSettings& b);
inline bool operator!=(const LineSettings& a, const LineSettings& b) { return !(a == b); }

// True when a UART at `uartBaud`, 8N1, decodes bytes framed as `line`.
// Rates within 2% of each other still sample correctly; a second stop bit is
// only extra idle time, but other data sizes or a parity bit break the frame.
bool Understands(unsigned uartBaud, const LineSettings& line);

// What the far end makes of bytes sent at a rate it is not set to: noise with
// the top bit set, so it never forms a reply prefix. Line ends are kept because
// the idle gaps between lines let a real UART resynchronise.
void Garble(std::string& bytes);

}  // namespace kavrin::sim
