#include "LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kavrin::sim {

bool ReadLineSettings(int fd, LineSettings& out) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  out.baud = tio.c_ospeed;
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

bool SetLineSpeed(int fd, unsigned baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ospeed = baud;
  tio.c_ispeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace kavrin::sim
