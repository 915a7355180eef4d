// Line settings on a POSIX terminal: framing through the terminal record, the rate through its own
// call, both read back, and the line put back as it was when the device refuses a setting or keeps
// another. The system calls come in as parameters, so that a test can stand in for drivers that
// behave in ways a pseudo-terminal does not.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>

struct TLineCalls {
    std::function<int(int fd, termios* settings)> GetAttributes;                  // tcgetattr
    std::function<int(int fd, int when, const termios* settings)> SetAttributes;  // tcsetattr
    std::function<bool(int fd, uint32_t* bitsPerSecond)> ReadRate;                // CommLineSpeed::Read
    std::function<bool(int fd, uint32_t bitsPerSecond)> ApplyRate;                // CommLineSpeed::Apply
};

// The operating system's own calls.
const TLineCalls& SystemLineCalls();

// The bits of the control flags that the four line settings own; everything else stays as the
// device had it (flow control above all).
#ifdef CMSPAR
constexpr tcflag_t FramingMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
#else
constexpr tcflag_t FramingMask = CSIZE | PARENB | PARODD | CSTOPB;
#endif

// Sets the framing bits (those of FramingMask) and the rate. False with errno when the device
// refuses either, or EINVAL when it took them and kept something else; the line is then put back
// as it was.
bool SetLineSettings(int fd, tcflag_t framing, uint32_t bitsPerSecond, const TLineCalls& calls = SystemLineCalls());
