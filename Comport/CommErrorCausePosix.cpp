// The causes behind POSIX error numbers: those of a terminal device, then those of a device server's
// socket, then the name look-up's own numbers (below zero).
#include <netdb.h>

#include <cerrno>
#include <cstring>

#include "Comport/CommErrorText.h"
#include "Comport/SystemErrorWords.h"

TCommCause CommCauseOf(uint32_t systemError) {
    // The POSIX backend records this number in place of EIO, ENODEV or ENXIO when an open line's
    // device sits on a bus, so the same EIO means Removed there and HungUp on a pseudo-terminal.
    if (systemError == CommErrorDeviceRemoved) return TCommCause::Removed;
    const int number = static_cast<int>(systemError);
    if (number == 0) return TCommCause::None;
    if (number == ENOENT || number == ENODEV || number == ENXIO || number == ENOTDIR) return TCommCause::NoDevice;
    if (number == EACCES || number == EPERM) return TCommCause::Permission;
    // EAGAIN and EWOULDBLOCK are one value on Linux; as case labels of a switch they would clash,
    // which a chain of ifs avoids.
    if (number == EBUSY || number == EWOULDBLOCK || number == EAGAIN) return TCommCause::InUse;
    if (number == EIO) return TCommCause::HungUp;
    if (number == ENOTTY) return TCommCause::NotSerial;
    if (number == EINVAL) return TCommCause::Settings;
    // A look-up failure crosses the unsigned parameter and comes back by the cast: -2 arrives as
    // 4294967294 and is -2 again here. Errno values are positive, so the two ranges cannot
    // collide.
    if (number < 0) return TCommCause::HostUnknown;
    if (number == EDESTADDRREQ) return TCommCause::BadAddress;
    if (number == ENETDOWN || number == ENETUNREACH || number == EHOSTDOWN || number == EHOSTUNREACH)
        return TCommCause::Unreachable;
    if (number == ECONNREFUSED) return TCommCause::Refused;
    if (number == ETIMEDOUT) return TCommCause::NoAnswer;
    if (number == ECONNRESET || number == EPIPE || number == ECONNABORTED) return TCommCause::ServerClosed;
    return TCommCause::Other;
}

std::string SystemErrorWords(uint32_t systemError) {
    const int number = static_cast<int>(systemError);
    if (number < 0) return std::string(": ") + gai_strerror(number);  // after "unknown host"
    // Copied into the string at once, since a later strerror call may overwrite its buffer.
    return std::strerror(number);
}
