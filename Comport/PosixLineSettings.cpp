#include "Comport/PosixLineSettings.h"

#include <cerrno>

#include "Comport/CommLineSpeed.h"

namespace {

// Applies framing and rate, then reads both back: a driver may accept a setting and keep another
// (a pseudo-terminal always runs 8 bits without parity). False with errno; EINVAL when the device
// kept something else.
bool ApplyLine(int fd, const termios& wanted, uint32_t bitsPerSecond, const TLineCalls& calls) {
    if (calls.SetAttributes(fd, TCSANOW, &wanted) != 0) return false;
    if (!calls.ApplyRate(fd, bitsPerSecond)) return false;
    termios inForce{};
    uint32_t rateInForce = 0;
    if (calls.GetAttributes(fd, &inForce) != 0 || !calls.ReadRate(fd, &rateInForce)) return false;
    if ((inForce.c_cflag & FramingMask) != (wanted.c_cflag & FramingMask) || rateInForce != bitsPerSecond) {
        errno = EINVAL;
        return false;
    }
    return true;
}

}  // namespace

const TLineCalls& SystemLineCalls() {
    static const TLineCalls calls{
        [](int fd, termios* settings) { return tcgetattr(fd, settings); },
        [](int fd, int when, const termios* settings) { return tcsetattr(fd, when, settings); },
        [](int fd, uint32_t* bitsPerSecond) { return CommLineSpeed::Read(fd, bitsPerSecond); },
        [](int fd, uint32_t bitsPerSecond) { return CommLineSpeed::Apply(fd, bitsPerSecond); },
    };
    return calls;
}

bool SetLineSettings(int fd, tcflag_t framing, uint32_t bitsPerSecond, const TLineCalls& calls) {
    termios before{};
    uint32_t rateBefore = 0;
    if (calls.GetAttributes(fd, &before) != 0 || !calls.ReadRate(fd, &rateBefore)) return false;

    termios wanted = before;
    wanted.c_cflag = (before.c_cflag & ~FramingMask) | (framing & FramingMask);
    if (ApplyLine(fd, wanted, bitsPerSecond, calls)) return true;

    // A refusal leaves the line as it was; the refusal is what the caller learns.
    const int error = errno;
    ApplyLine(fd, before, rateBefore, calls);
    errno = error;
    return false;
}
