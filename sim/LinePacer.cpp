#include "LinePacer.h"

#include <cmath>

namespace kavrin::sim {

double ByteSeconds(unsigned baud, unsigned bitsPerByte) {
    if (baud == 0) return 0.0;
    return static_cast<double>(bitsPerByte) / static_cast<double>(baud);
}

size_t LinePacer::Crossed(double now, double queuedAt, double byteSeconds) const {
    constexpr double Many = 1.0e12;  // stands for "everything"
    if (byteSeconds <= 0.0) return static_cast<size_t>(Many);
    const double elapsed = now - Start(queuedAt);
    if (elapsed <= 0.0) return 0;
    // The small slack keeps a byte that is due exactly now from rounding away.
    const double bytes = std::floor(elapsed / byteSeconds + 1e-9);
    return static_cast<size_t>(bytes < Many ? bytes : Many);
}

double LinePacer::NextCrossing(double queuedAt, double byteSeconds) const { return Start(queuedAt) + byteSeconds; }

void LinePacer::Passed(size_t count, double queuedAt, double byteSeconds) {
    FFreeAt = Start(queuedAt) + static_cast<double>(count) * byteSeconds;
}

}  // namespace kavrin::sim
