/*
 * Describes and compares serial line settings and models what a receiver makes of mismatched ones.
 */
#include "LineSettings.h"

namespace kavrin::sim {

std::string LineSettings::Frame() const {
    std::string frame = std::to_string(dataBits);
    frame += parity;
    frame += std::to_string(stopBits);
    return frame;
}

bool operator==(const LineSettings& a, const LineSettings& b) {
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity && a.stopBits == b.stopBits;
}

bool Understands(unsigned uartBaud, const LineSettings& line) {
    if (uartBaud == 0 || line.baud == 0) return false;
    const double ratio = static_cast<double>(line.baud) / static_cast<double>(uartBaud);
    // For a UART at 115200, a line at 117000 gives about 1.016 and passes; 9600 against 19200
    // gives 0.5 and fails.
    if (ratio < 0.98 || ratio > 1.02) return false;
    return line.dataBits == 8 && line.parity == 'N';
}

void Garble(std::string& bytes) {
    for (char& c : bytes) {
        if (c == '\r' || c == '\n') continue;
        // '+' is 0x2B: the XOR gives 0x71, and setting the top bit gives 0xF1.
        c = static_cast<char>((static_cast<unsigned char>(c) ^ 0x5Au) | 0x80u);
    }
}

}  // namespace kavrin::sim
