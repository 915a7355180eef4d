// Connections over Winsock.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Winsock's own header comes first: the others build on it.
#include <winsock2.h>
// clang-format off
#include <ws2tcpip.h>
#include <mstcpip.h>
// clang-format on

#include <chrono>

#include "Comport/net/NetSocket.h"

namespace {

// A peer gone without a word is noticed within about half a minute: first probe after 10 s of
// silence, then every 5 s.
constexpr ULONG KeepAliveIdleMs = 10000;
constexpr ULONG KeepAliveIntervalMs = 5000;

// Failures live in the system's own last-error slot of the thread: a thread-local variable of the
// program's own would not do, as reading one may reset that slot.
void Record(int error) { SetLastError(static_cast<DWORD>(error)); }

// Winsock is started once for the program's life and never stopped: the port may be used until
// the very end.
bool StartWinsock() {
    // The initializer runs at the first call only, even when several threads arrive together, and
    // its result is kept: a failed start is not tried again.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) Record(started);
    return started == 0;
}

void Tune(SOCKET s) {
    const BOOL on = TRUE;
    // Small writes go out at once instead of waiting for earlier data to be acknowledged. No
    // result is checked in this function: a socket that refuses the tuning is used all the same.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    tcp_keepalive keepAlive{1, KeepAliveIdleMs, KeepAliveIntervalMs};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr, nullptr);
}

// Returns the bits of `wanted` that are ready, 0 when the time runs out, or -1 with the error
// recorded. A negative timeout waits without limit. A socket found in the exception set turns
// *failed on and counts as ready for everything in `wanted`, so that the caller goes on to the
// call that yields the actual error.
int WaitOne(SOCKET s, int wanted, int timeoutMs, bool* failed) {
    fd_set readable, writable, broken;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&broken);
    if (wanted & NetSocket::Readable) FD_SET(s, &readable);
    if (wanted & NetSocket::Writable) FD_SET(s, &writable);
    FD_SET(s, &broken);  // a failed connect shows here
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument. It refuses a call whose sets are all empty, which the
    // socket's place in `broken` prevents when `wanted` is 0.
    const int ready = select(0, &readable, &writable, &broken, timeoutMs < 0 ? nullptr : &limit);
    *failed = false;
    if (ready == SOCKET_ERROR) {
        Record(WSAGetLastError());
        return -1;
    }
    if (ready == 0) return 0;
    if (FD_ISSET(s, &broken)) *failed = true;
    int result = 0;
    if (FD_ISSET(s, &readable)) result |= NetSocket::Readable;
    if (FD_ISSET(s, &writable)) result |= NetSocket::Writable;
    return *failed ? wanted : result;
}

// Gives 0 and a connected, non-blocking socket in *out, or an error code with the socket already
// closed and *out untouched.
int ConnectOne(const addrinfo& address, std::chrono::steady_clock::time_point deadline, SOCKET* out) {
    const SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        return error;
    }
    // On a non-blocking socket WSAEWOULDBLOCK only means that the connection is under way; its
    // outcome is collected below.
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        const int error = WSAGetLastError();
        closesocket(s);
        return error;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    bool failed = false;
    // A deadline already past must become 0, a single look at the socket: a negative value would
    // make WaitOne wait without limit.
    const int ready = WaitOne(s, NetSocket::Writable, left > 0 ? static_cast<int>(left) : 0, &failed);
    int error = 0;
    if (ready <= 0) {
        error = ready == 0 ? WSAETIMEDOUT : static_cast<int>(GetLastError());
    } else {
        int length = sizeof error;
        // SO_ERROR holds the outcome of the connect, 0 for success. The check after it covers a
        // failure that select saw but that left no code there.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
            error = WSAGetLastError();
        if (error == 0 && failed) error = WSAECONNREFUSED;
    }
    if (error != 0) {
        closesocket(s);
        return error;
    }
    Tune(s);
    *out = s;
    return 0;
}

}  // namespace

namespace NetSocket {

TSocket Connect(const std::string& host, uint16_t port, uint32_t limitMs) {
    if (!StartWinsock()) return NoSocket;
    // One deadline covers all addresses of the host. It is set before the name lookup, so the time
    // the lookup takes comes off what is left for connecting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        Record(resolved);
        return NoSocket;
    }
    int error = WSAEHOSTUNREACH;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        SOCKET s = INVALID_SOCKET;
        error = ConnectOne(*address, deadline, &s);
        if (error == 0) {
            freeaddrinfo(found);
            return static_cast<TSocket>(s);
        }
    }
    // The list is freed before the error is recorded, so that freeing cannot disturb the slot the
    // caller reads.
    freeaddrinfo(found);
    Record(error);
    return NoSocket;
}

int Wait(TSocket socket, int wanted, int timeoutMs) {
    bool failed = false;
    return WaitOne(static_cast<SOCKET>(socket), wanted, timeoutMs, &failed);
}

TTransfer Send(TSocket socket, const void* data, size_t size, size_t* done) {
    *done = 0;
    // Winsock takes the length as an int. A larger buffer goes in part, and *done tells how much,
    // as with any send that takes less than it was offered.
    const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int sent = send(static_cast<SOCKET>(socket), static_cast<const char*>(data), length, 0);
    if (sent != SOCKET_ERROR) {
        *done = static_cast<size_t>(sent);
        return TTransfer::Done;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return TTransfer::WouldBlock;
    Record(error);
    return TTransfer::Failed;
}

TTransfer Receive(TSocket socket, void* buffer, size_t size, size_t* done) {
    *done = 0;
    const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    const int got = recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer), length, 0);
    if (got > 0) {
        *done = static_cast<size_t>(got);
        return TTransfer::Done;
    }
    // Zero bytes mean that the peer has ended its side in order. Winsock sets no error for that,
    // so one is recorded for callers that treat the end as a failure.
    if (got == 0) {
        Record(WSAECONNRESET);
        return TTransfer::Closed;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return TTransfer::WouldBlock;
    Record(error);
    return TTransfer::Failed;
}

bool SetNonBlocking(TSocket socket) {
    u_long nonBlocking = 1;
    if (ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking) != 0) {
        Record(WSAGetLastError());
        return false;
    }
    return true;
}

bool SetQueueSizes(TSocket socket, uint32_t receiveBytes, uint32_t transmitBytes) {
    const int receive = static_cast<int>(receiveBytes);
    const int transmit = static_cast<int>(transmitBytes);
    const SOCKET s = static_cast<SOCKET>(socket);
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receive), sizeof receive) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&transmit), sizeof transmit) != 0) {
        Record(WSAGetLastError());
        return false;
    }
    return true;
}

void Close(TSocket socket) {
    if (socket != NoSocket) closesocket(static_cast<SOCKET>(socket));
}

uint32_t LastError() { return GetLastError(); }
void RecordError(uint32_t error) { SetLastError(error); }

uint32_t ErrorConnectionClosed() { return WSAECONNRESET; }
uint32_t ErrorTimedOut() { return WSAETIMEDOUT; }
// A general system code can stand beside the Winsock ones, since they all travel through the same
// last-error slot.
uint32_t ErrorRefusedSetting() { return ERROR_INVALID_PARAMETER; }
uint32_t ErrorBadAddress() { return WSAEDESTADDRREQ; }

}  // namespace NetSocket
