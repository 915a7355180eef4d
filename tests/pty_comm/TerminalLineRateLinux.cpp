/*
 * Reads the output speed through termios2, apart from other code because asm/termbits.h clashes
 * with termios.h.
 */
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tests/pty_comm/TerminalLineRate.h"

uint32_t TerminalLineRate(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return settings.c_ospeed;
}
