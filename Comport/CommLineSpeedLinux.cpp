#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "CommLineSpeed.h"

namespace {

struct TStandardRate {
    uint32_t BitsPerSecond;
    tcflag_t Code;
};

// Rates with a classic code are set with it, so that tools reading the classic record see them;
// every other rate goes through the free-rate code.
constexpr TStandardRate StandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CodeFor(uint32_t bitsPerSecond) {
    for (const auto& rate : StandardRates)
        if (rate.BitsPerSecond == bitsPerSecond) return rate.Code;
    return BOTHER;
}

}  // namespace

namespace CommLineSpeed {

bool Read(int fd, uint32_t* bitsPerSecond) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    const tcflag_t code = settings.c_cflag & CBAUD;
    *bitsPerSecond = settings.c_ospeed;
    // The free-rate field is the truth for a free rate; for a classic code, the code is.
    for (const auto& rate : StandardRates)
        if (rate.Code == code) *bitsPerSecond = rate.BitsPerSecond;
    return true;
}

bool Apply(int fd, uint32_t bitsPerSecond) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    // An input-rate code of 0 makes the receive rate follow the transmit rate.
    settings.c_cflag &= ~(CBAUD | CIBAUD);
    settings.c_cflag |= CodeFor(bitsPerSecond);
    settings.c_ospeed = bitsPerSecond;
    settings.c_ispeed = bitsPerSecond;
    return ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace CommLineSpeed
