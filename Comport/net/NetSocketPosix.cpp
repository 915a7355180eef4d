// Connections over BSD sockets.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Comport/net/NetSocket.h"

namespace {

thread_local uint32_t LastFailure = 0;

// A peer gone without a word is noticed within about half a minute: first probe after 10 s of
// silence, then every 5 s, given up after 3 unanswered.
constexpr int KeepAliveIdleSeconds = 10;
constexpr int KeepAliveIntervalSeconds = 5;
constexpr int KeepAliveProbes = 3;

// Segments of an Ethernet frame's size, even on the loopback address or through a tunnel: the
// server then opens its receive window again in small steps, so a write that waits for room waits
// for a little of the line's time, not for 64 KB of it (more than five seconds at 115200 baud)
// while the window stands still.
constexpr int SegmentBytes = 1400;

void Record(int error) { LastFailure = static_cast<uint32_t>(error); }

void Tune(int fd) {
    const int on = 1;
    // Commands and short lines go out at once instead of waiting to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleSeconds, sizeof KeepAliveIdleSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalSeconds, sizeof KeepAliveIntervalSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
#endif
}

// One address: a non-blocking connect awaited up to the deadline. The error on failure.
int ConnectOne(const addrinfo& address, std::chrono::steady_clock::time_point deadline, int* fdOut) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return errno;
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &SegmentBytes, sizeof SegmentBytes);
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        close(fd);
        return error;
    }
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) break;
        if (ready == 0 || errno != EINTR) {
            const int error = ready == 0 ? ETIMEDOUT : errno;
            close(fd);
            return error;
        }
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        close(fd);
        return error;
    }
    Tune(fd);
    *fdOut = fd;
    return 0;
}

}  // namespace

namespace NetSocket {

TSocket Connect(const std::string& host, uint16_t port, uint32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        // Name-resolution failures have numbers of their own, below zero; a system failure has errno.
        Record(resolved == EAI_SYSTEM ? errno : resolved);
        return NoSocket;
    }
    int error = EHOSTUNREACH;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        int fd = -1;
        error = ConnectOne(*address, deadline, &fd);
        if (error == 0) {
            freeaddrinfo(found);
            return fd;
        }
    }
    freeaddrinfo(found);
    Record(error);
    return NoSocket;
}

int Wait(TSocket socket, int wanted, int timeoutMs) {
    pollfd entry{static_cast<int>(socket), 0, 0};
    if (wanted & Readable) entry.events |= POLLIN;
    if (wanted & Writable) entry.events |= POLLOUT;
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0) {
        Record(errno);
        return -1;
    }
    if (entry.revents & POLLNVAL) {
        Record(EBADF);
        return -1;
    }
    if (entry.revents & (POLLERR | POLLHUP)) return wanted;
    int result = 0;
    if (entry.revents & POLLIN) result |= Readable;
    if (entry.revents & POLLOUT) result |= Writable;
    return result;
}

TTransfer Send(TSocket socket, const void* data, size_t size, size_t* done) {
    *done = 0;
    // MSG_NOSIGNAL: a connection the server has closed is a failed send, not a signal that ends us.
    const ssize_t sent = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (sent >= 0) {
        *done = static_cast<size_t>(sent);
        return TTransfer::Done;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return TTransfer::WouldBlock;
    Record(errno);
    return TTransfer::Failed;
}

TTransfer Receive(TSocket socket, void* buffer, size_t size, size_t* done) {
    *done = 0;
    const ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
    if (got > 0) {
        *done = static_cast<size_t>(got);
        return TTransfer::Done;
    }
    if (got == 0) {
        Record(ECONNRESET);
        return TTransfer::Closed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return TTransfer::WouldBlock;
    Record(errno);
    return TTransfer::Failed;
}

bool SetNonBlocking(TSocket socket) {
    const int fd = static_cast<int>(socket);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        Record(errno);
        return false;
    }
    return true;
}

bool SetQueueSizes(TSocket socket, uint32_t receiveBytes, uint32_t transmitBytes) {
    const int receive = static_cast<int>(receiveBytes);
    const int transmit = static_cast<int>(transmitBytes);
    if (setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive) != 0 ||
        setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &transmit, sizeof transmit) != 0) {
        Record(errno);
        return false;
    }
    return true;
}

void Close(TSocket socket) {
    if (socket != NoSocket) close(static_cast<int>(socket));
}

uint32_t LastError() { return LastFailure; }
void RecordError(uint32_t error) { LastFailure = error; }

uint32_t ErrorConnectionClosed() { return ECONNRESET; }
uint32_t ErrorTimedOut() { return ETIMEDOUT; }
uint32_t ErrorRefusedSetting() { return EINVAL; }
uint32_t ErrorBadAddress() { return EDESTADDRREQ; }

}  // namespace NetSocket
