#include "LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kavrin::sim {
namespace {

// One mapping at most: set once at start, before the line watch's thread reads any line.
unsigned MappedTerminalBaud = 0;
unsigned MeantBaud = 0;

}  // namespace

void MapTerminalRate(unsigned terminalBaud, unsigned meantBaud) {
    MappedTerminalBaud = terminalBaud;
    MeantBaud = meantBaud;
}

bool ReadLineSettings(int fd, LineSettings& out) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    out.baud = tio.c_ospeed;
    if (MappedTerminalBaud != 0 && out.baud == MappedTerminalBaud) out.baud = MeantBaud;
    switch (tio.c_cflag & CSIZE) {
        case CS5: out.dataBits = 5; break;
        case CS6: out.dataBits = 6; break;
        case CS7: out.dataBits = 7; break;
        default: out.dataBits = 8; break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
        out.parity = 'N';
    } else if ((tio.c_cflag & CMSPAR) != 0) {
        out.parity = (tio.c_cflag & PARODD) != 0 ? 'M' : 'S';
    } else {
        out.parity = (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
    }
    out.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return true;
}

namespace {

// The classic speed code of a standard rate, or BOTHER for any other. Standard rates keep their
// classic code so that programs reading the line with the classic calls (Wine's serial layer
// among them) understand the setting.
tcflag_t SpeedCode(unsigned baud) {
    switch (baud) {
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return BOTHER;
    }
}

}  // namespace

bool SetLineSpeed(int fd, unsigned baud) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    const tcflag_t code = SpeedCode(baud);
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ospeed = baud;
    tio.c_ispeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace kavrin::sim
