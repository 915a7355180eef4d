// The serial port on POSIX systems: a terminal device held exclusively in raw 8-bit mode, whose
// reads and writes keep the port's time-out rules exactly (total and interval read limits, the
// write limit, 0 meaning none), so the program behaves the same on every platform.
//
// The descriptor stays non-blocking for its whole life: every wait is a poll() bounded by the
// limit in force, so neither a read nor a write can outlast its limit inside the kernel; a write
// that waits for room does so in short slices with the write-wait hook between them.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "Comport/CommDeadline.h"
#include "Comport/CommDevice.h"
#include "Comport/CommErrorText.h"
#include "Comport/CommLineSpeed.h"
#include "Comport/CommWriteWait.h"
#include "Comport/PosixLineSettings.h"

namespace {

using CommDeadline::Earlier;
using CommDeadline::TClock;
using CommDeadline::TDeadline;

// Handshake-line codes of the line-settings record.
constexpr uint32_t LineOnWhileOpen = 1;
constexpr uint32_t LineHandshake = 2;

struct TPosixPort {
    int Fd;
    COMMTIMEOUTS Timeouts;
    bool Removable;  // a device of a bus (USB, PCI, ...), not a pseudo-terminal
};

thread_local int LastFailure = 0;

bool Fail(int error) {
    LastFailure = error;
    return false;
}
bool FailWithErrno() { return Fail(errno); }

// A device with a bus device behind it in sysfs. Such a terminal hangs up only when its device goes
// away (CLOCAL is set, so no modem line hangs it up); a pseudo-terminal hangs up when its other side
// closes.
bool HasBusDevice(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const std::string device = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                               std::to_string(minor(status.st_rdev)) + "/device";
    struct stat link {};
    return stat(device.c_str(), &link) == 0;
}

// A failure of an open line: on a bus device, a hang-up or a vanished device means it was removed.
bool FailOnLine(const TPosixPort& port, int error) {
    if (port.Removable && (error == EIO || error == ENODEV || error == ENXIO))
        return Fail(static_cast<int>(CommErrorDeviceRemoved));
    return Fail(error);
}
bool FailOnLineWithErrno(const TPosixPort& port) { return FailOnLine(port, errno); }

TPosixPort* PortOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<TPosixPort*>(handle);
}

// The port when it still has its descriptor (a failed close has released it already).
TPosixPort* DeviceOf(HANDLE handle) {
    TPosixPort* port = PortOf(handle);
    return (port != nullptr && port->Fd >= 0) ? port : nullptr;
}

// A device that reports an error or hang-up and still has nothing to give is gone; saying so
// ends the caller's loop instead of polling the same report again and again.
bool PeerGone(short events) { return (events & (POLLERR | POLLHUP)) != 0; }

// One wait for the device, bounded by the deadline; a passed deadline still looks once.
// Returns the events seen (0: none before the deadline), or -1 with errno on failure.
int WaitFor(int fd, short wanted, const TDeadline& deadline, bool* deadlinePassed) {
    for (;;) {
        const auto now = TClock::now();
        *deadlinePassed = deadline && now >= *deadline;
        pollfd entry{fd, wanted, 0};
        const int ready = poll(&entry, 1, CommDeadline::WaitMs(deadline, now));
        if (ready > 0) {
            if (entry.revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            return entry.revents;
        }
        if (ready == 0) {
            // poll() waited the whole (rounded-up) remaining time: the deadline has passed, and a
            // second look would only cost another system call on every empty read.
            *deadlinePassed = static_cast<bool>(deadline);
            return 0;
        }
        if (errno != EINTR) return -1;
        // Interrupted by a signal: the next pass recomputes the remaining time.
    }
}

bool FramingBits(const DCB& dcb, tcflag_t* bits) {
    tcflag_t framing = 0;
    switch (dcb.ByteSize) {
        case 5: framing |= CS5; break;
        case 6: framing |= CS6; break;
        case 7: framing |= CS7; break;
        case 8: framing |= CS8; break;
        default: return false;
    }
    switch (dcb.Parity) {
        case NOPARITY: break;
        case ODDPARITY: framing |= PARENB | PARODD; break;
        case EVENPARITY: framing |= PARENB; break;
#ifdef CMSPAR
        case MARKPARITY: framing |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: framing |= PARENB | CMSPAR; break;
#endif
        default: return false;
    }
    switch (dcb.StopBits) {
        case ONESTOPBIT: break;
        case TWOSTOPBITS: framing |= CSTOPB; break;
        default: return false;  // one and a half stop bits do not exist here
    }
    *bits = framing;
    return true;
}

uint8_t ParityOf(tcflag_t flags) {
    if (!(flags & PARENB)) return NOPARITY;
#ifdef CMSPAR
    if (flags & CMSPAR) return (flags & PARODD) ? MARKPARITY : SPACEPARITY;
#endif
    return (flags & PARODD) ? ODDPARITY : EVENPARITY;
}

uint8_t ByteSizeOf(tcflag_t flags) {
    switch (flags & CSIZE) {
        case CS5: return 5;
        case CS6: return 6;
        case CS7: return 7;
        default: return 8;
    }
}

// Raw 8-bit mode: no echo, no line editing, no signal characters, no CR/LF translation, no output
// processing; the receiver on by default and the handshake lines kept up on close. Hardware flow
// control (CRTSCTS) stays as the device had it. Software flow control is switched off: the terminal
// layer turns it on for every new tty, and a stray 0x13 from a receiver listening at another rate
// would stop our output with no write limit in force, hanging the upload.
void MakeRaw(termios* settings) {
    settings->c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
    settings->c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
#ifdef IMAXBEL
    settings->c_iflag &= ~static_cast<tcflag_t>(IMAXBEL);
#endif
    settings->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings->c_cflag |= CREAD | CLOCAL;
    settings->c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    // A read never waits inside the kernel: poll() does the waiting.
    settings->c_cc[VMIN] = 0;
    settings->c_cc[VTIME] = 0;
}

// Makes the open descriptor this program's own raw serial line; false with the failure recorded.
bool TakeDevice(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return FailWithErrno();  // not a terminal: ENOTTY

    // Two locks, because neither is enough alone: flock() stops every other opener that also
    // locks (another copy of this program, most serial tools), root included and across
    // processes, but is only advisory; TIOCEXCL makes the kernel refuse any further open of the
    // terminal, but root passes through it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (ioctl(fd, TIOCEXCL) != 0) return FailWithErrno();

    MakeRaw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        return Fail(error);
    }
    return true;
}

// The device's operations on the handle OpenDevice gave.
namespace Device {

HANDLE OpenDevice(const char* path) {
    // Non-blocking, so that opening a modem line without carrier cannot hang.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    auto* port = new (std::nothrow) TPosixPort{fd, COMMTIMEOUTS{}, HasBusDevice(fd)};
    if (port == nullptr) Fail(ENOMEM);
    if (port == nullptr || !TakeDevice(fd)) {
        close(fd);  // also drops the lock, if it was taken
        delete port;
        return INVALID_HANDLE_VALUE;
    }
    return port;
}

bool GetState(HANDLE handle, DCB* dcb) {
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    termios settings{};
    uint32_t bitsPerSecond = 0;
    if (tcgetattr(port->Fd, &settings) != 0 || !CommLineSpeed::Read(port->Fd, &bitsPerSecond))
        return FailOnLineWithErrno(*port);

    const uint32_t length = dcb->DCBlength;
    *dcb = DCB{};
    dcb->DCBlength = length;
    dcb->BaudRate = bitsPerSecond;
    dcb->ByteSize = ByteSizeOf(settings.c_cflag);
    dcb->Parity = ParityOf(settings.c_cflag);
    dcb->StopBits = (settings.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb->fBinary = 1;  // a terminal in raw mode passes every byte
    // Informational: flow control is never changed here, only reported.
    dcb->fParity = (settings.c_iflag & INPCK) ? 1 : 0;
    dcb->fDtrControl = LineOnWhileOpen;
#ifdef CRTSCTS
    const bool hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
#else
    const bool hardwareFlow = false;
#endif
    dcb->fOutxCtsFlow = hardwareFlow ? 1 : 0;
    dcb->fRtsControl = hardwareFlow ? LineHandshake : LineOnWhileOpen;
    dcb->fOutX = (settings.c_iflag & IXON) ? 1 : 0;
    dcb->fInX = (settings.c_iflag & IXOFF) ? 1 : 0;
    dcb->XonChar = static_cast<char>(settings.c_cc[VSTART]);
    dcb->XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
    return true;
}

bool SetState(HANDLE handle, const DCB* dcb) {
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    tcflag_t framing = 0;
    // Rate 0 would mean "hang up the line", not a rate.
    if (!FramingBits(*dcb, &framing) || dcb->BaudRate == 0) return Fail(EINVAL);

    if (SetLineSettings(port->Fd, framing, dcb->BaudRate)) return true;
    return FailOnLineWithErrno(*port);  // the line is as it was
}

bool SetupQueues(HANDLE handle, uint32_t /*receiveBytes*/, uint32_t /*transmitBytes*/) {
    // A terminal's queues are sized by its driver and cannot be asked for; the request is taken
    // as the recommendation it is.
    if (DeviceOf(handle) == nullptr) return Fail(EBADF);
    return true;
}

bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    port->Timeouts = *timeouts;
    return true;
}

bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received) {
    *received = 0;
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    if (count == 0) return true;

    const COMMTIMEOUTS& limits = port->Timeouts;
    const TDeadline total = CommDeadline::ReadTotal(limits, count, TClock::now());
    TDeadline interval;  // runs only once a byte of this read has arrived

    auto* bytes = static_cast<uint8_t*>(buffer);
    for (;;) {
        bool limitPassed = false;
        const int events = WaitFor(port->Fd, POLLIN, Earlier(total, interval), &limitPassed);
        if (events < 0) return FailOnLineWithErrno(*port);
        if (events != 0) {
            const ssize_t got = read(port->Fd, bytes + *received, count - *received);
            if (got > 0) {
                *received += static_cast<uint32_t>(got);
                if (*received == count) return true;
                if (limits.ReadIntervalTimeout != 0)
                    interval = CommDeadline::After(TClock::now(), limits.ReadIntervalTimeout);
            } else if (got == 0) {
                // Ready yet nothing to read is how a hung-up terminal looks (end of file, or EIO).
                return FailOnLine(*port, EIO);
            } else if (errno != EAGAIN && errno != EINTR) {
                return FailOnLineWithErrno(*port);
            } else if (PeerGone(static_cast<short>(events))) {
                return FailOnLine(*port, EIO);
            }
        }
        if (limitPassed) return true;
    }
}

bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent) {
    *sent = 0;
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);

    const COMMTIMEOUTS& limits = port->Timeouts;
    const auto start = TClock::now();
    const TDeadline total = CommDeadline::WriteTotal(limits, count, start);
    // The device takes what fits; for the rest the write waits in slices, with the hook between.
    CommWriteWait::TPacer pacer(CommDeadline::Milliseconds(start));

    // Only terminals are ever opened, and writing to a terminal never raises SIGPIPE.
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (*sent < count) {
        const auto now = TClock::now();
        // A passed limit still looks once.
        const bool lastLook = CommDeadline::Passed(total, now);
        const TDeadline slice =
            Earlier(total, CommDeadline::After(now, pacer.MsUntilDue(CommDeadline::Milliseconds(now))));
        bool slicePassed = false;
        const int events = WaitFor(port->Fd, POLLOUT, slice, &slicePassed);
        if (events < 0) return FailOnLineWithErrno(*port);
        if (events != 0) {
            const ssize_t taken = write(port->Fd, bytes + *sent, count - *sent);
            if (taken > 0) {
                *sent += static_cast<uint32_t>(taken);
            } else if (taken == 0) {
                return FailOnLine(*port, EIO);
            } else if (errno != EAGAIN && errno != EINTR) {
                return FailOnLineWithErrno(*port);
            } else if (PeerGone(static_cast<short>(events))) {
                return FailOnLine(*port, EIO);
            }
        }
        if (lastLook) return true;  // cut short by the write limit: not a failure
        // Stopped by the hook: returns as a write cut short, and the hook's reason goes on from the port.
        if (!pacer.Pace(CommDeadline::Milliseconds(TClock::now())) && *sent < count) return true;
    }
    return true;
}

bool Drain(HANDLE handle) {
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    while (tcdrain(port->Fd) != 0)
        if (errno != EINTR) return FailOnLineWithErrno(*port);
    return true;
}

bool DiscardInput(HANDLE handle) {
    const TPosixPort* port = DeviceOf(handle);
    if (port == nullptr) return Fail(EBADF);
    if (tcflush(port->Fd, TCIFLUSH) != 0) return FailOnLineWithErrno(*port);
    return true;
}

bool CloseDevice(HANDLE handle) {
    TPosixPort* port = PortOf(handle);
    if (port == nullptr) return Fail(EBADF);
    if (port->Fd >= 0) {
        // The exclusive mode belongs to the terminal, not to this descriptor: a pseudo-terminal
        // would keep it after the close. Fails harmlessly on a line that has hung up.
        ioctl(port->Fd, TIOCNXCL);
        flock(port->Fd, LOCK_UN);
        const int fd = port->Fd;
        port->Fd = -1;
        // Linux releases the descriptor even when close() reports a failure, so it is never
        // retried (the number may already be someone else's); EINTR is no failure at all.
        if (close(fd) != 0 && errno != EINTR) {
            // The port stays open to its owner; closing it again then only frees the record.
            return FailWithErrno();
        }
    }
    delete port;
    return true;
}

}  // namespace Device

class TPosixLine final : public TCommLine {
public:
    explicit TPosixLine(HANDLE device) : FDevice(device) {}

    bool GetState(DCB* dcb) override { return Device::GetState(FDevice, dcb); }
    bool SetState(const DCB* dcb) override { return Device::SetState(FDevice, dcb); }
    bool SetupQueues(uint32_t receiveBytes, uint32_t transmitBytes) override {
        return Device::SetupQueues(FDevice, receiveBytes, transmitBytes);
    }
    bool SetTimeouts(const COMMTIMEOUTS* timeouts) override { return Device::SetTimeouts(FDevice, timeouts); }
    bool Read(void* buffer, uint32_t count, uint32_t* received) override {
        return Device::ReadBytes(FDevice, buffer, count, received);
    }
    bool Write(const void* data, uint32_t count, uint32_t* sent) override {
        return Device::WriteBytes(FDevice, data, count, sent);
    }
    bool Drain() override { return Device::Drain(FDevice); }
    bool DiscardInput() override { return Device::DiscardInput(FDevice); }
    bool Close() override { return Device::CloseDevice(FDevice); }
    uint32_t Failure() const override { return static_cast<uint32_t>(LastFailure); }

private:
    HANDLE FDevice;
};

}  // namespace

namespace CommDevice {

TCommLine* OpenLine(const char* path) {
    const HANDLE device = Device::OpenDevice(path);
    if (device == INVALID_HANDLE_VALUE) return nullptr;
    auto* line = new (std::nothrow) TPosixLine(device);
    if (line == nullptr) Device::CloseDevice(device);
    return line;
}

uint32_t LastError() { return static_cast<uint32_t>(LastFailure); }

void RecordError(uint32_t error) { LastFailure = static_cast<int>(error); }

uint32_t ErrorBadHandle() { return EBADF; }

}  // namespace CommDevice
