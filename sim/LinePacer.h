#pragma once

#include <cstddef>

namespace kavrin::sim {

// Line time of one byte; 0 (no pacing) for a rate of 0.
double ByteSeconds(unsigned baud, unsigned bitsPerByte);

// One direction of a serial line: bytes cross it one after another, each
// taking its line time, starting no earlier than they were queued.
class LinePacer {
public:
    // How many bytes of a chunk queued at `queuedAt` have fully crossed by `now`.
    size_t Crossed(double now, double queuedAt, double byteSeconds) const;
    // When the next byte of such a chunk will have crossed.
    double NextCrossing(double queuedAt, double byteSeconds) const;
    // Records that `count` bytes of that chunk were passed on.
    void Passed(size_t count, double queuedAt, double byteSeconds);

private:
    double Start(double queuedAt) const { return FFreeAt > queuedAt ? FFreeAt : queuedAt; }

    double FFreeAt = -1.0e300;  // when the line finished carrying what was passed so far
};

}  // namespace kavrin::sim
