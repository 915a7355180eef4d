#include "cli/PortErrorText.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>  // with windows.h, and the network's error numbers
#else
#include <netdb.h>
#endif

#include "Comport/comm.h"

namespace {

// The causes of a local device, then those of a device server on the network.
enum class TCause {
    None,
    NoDevice,
    Permission,
    InUse,
    HungUp,
    NotSerial,
    Settings,
    Other,
    BadAddress,
    HostUnknown,
    Unreachable,
    Refused,
    NoAnswer,
    ServerClosed,
};

#ifdef _WIN32
// Win32 error numbers as GetLastError reports them for a COM port.
TCause CauseOf(uint32_t error) {
    switch (error) {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return TCause::NoDevice;
        case 5:   // ERROR_ACCESS_DENIED: Windows' answer when another program has the port open
        case 32:  // ERROR_SHARING_VIOLATION
            return TCause::InUse;
        case 21:    // ERROR_NOT_READY
        case 31:    // ERROR_GEN_FAILURE
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return TCause::HungUp;
        case 87:  // ERROR_INVALID_PARAMETER: the driver refused the line settings
            return TCause::Settings;
        case WSAEDESTADDRREQ: return TCause::BadAddress;
        case WSAHOST_NOT_FOUND:
        case WSATRY_AGAIN:
        case WSANO_RECOVERY:
        case WSANO_DATA: return TCause::HostUnknown;
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
        case WSAEHOSTUNREACH: return TCause::Unreachable;
        case WSAECONNREFUSED: return TCause::Refused;
        case WSAETIMEDOUT: return TCause::NoAnswer;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAESHUTDOWN: return TCause::ServerClosed;
        case 0: return TCause::None;
        default: return TCause::Other;
    }
}
#else
TCause CauseOf(uint32_t error) {
    const int number = static_cast<int>(error);
    if (number == 0) return TCause::None;
    if (number == ENOENT || number == ENODEV || number == ENXIO || number == ENOTDIR) return TCause::NoDevice;
    if (number == EACCES || number == EPERM) return TCause::Permission;
    if (number == EBUSY || number == EWOULDBLOCK || number == EAGAIN) return TCause::InUse;
    if (number == EIO) return TCause::HungUp;
    if (number == ENOTTY) return TCause::NotSerial;
    if (number == EINVAL) return TCause::Settings;
    if (number < 0) return TCause::HostUnknown;  // name resolution has numbers of its own, below zero
    if (number == EDESTADDRREQ) return TCause::BadAddress;
    if (number == ENETDOWN || number == ENETUNREACH || number == EHOSTDOWN || number == EHOSTUNREACH)
        return TCause::Unreachable;
    if (number == ECONNREFUSED) return TCause::Refused;
    if (number == ETIMEDOUT) return TCause::NoAnswer;
    if (number == ECONNRESET || number == EPIPE || number == ECONNABORTED) return TCause::ServerClosed;
    return TCause::Other;
}
#endif

}  // namespace

std::string PortErrorText(uint32_t systemError) {
    switch (CauseOf(systemError)) {
        case TCause::NoDevice: return "no such device";
        case TCause::Permission: return "permission denied";
        case TCause::InUse: return "port busy: another program has it open";
        case TCause::HungUp: return "the line hung up (input/output error)";
        case TCause::NotSerial: return "not a serial port";
        case TCause::Settings: return "the port does not support these line settings";
        case TCause::None: return "failed without a system error";
        case TCause::BadAddress: return "not a device server's address (rfc2217://HOST:PORT or socket://HOST:PORT)";
        case TCause::HostUnknown:
#ifdef _WIN32
            return "unknown host";
#else
            return std::string("unknown host: ") + gai_strerror(static_cast<int>(systemError));
#endif
        case TCause::Unreachable: return "the host cannot be reached";
        case TCause::Refused: return "connection refused: no device server listens there";
        case TCause::NoAnswer: return "the device server did not answer in time";
        case TCause::ServerClosed: return "the device server closed the connection";
        case TCause::Other: break;
    }
#ifdef _WIN32
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        systemError, 0, text, sizeof text, nullptr);
    std::string words(text, length);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == '.')) words.pop_back();
    return (words.empty() ? "system error" : words) + " (" + std::to_string(systemError) + ")";
#else
    return std::strerror(static_cast<int>(systemError));
#endif
}

std::string PortErrorHint(uint32_t systemError) {
    switch (CauseOf(systemError)) {
        case TCause::NoDevice: return "Check the port name (--list-ports shows the ports present) and the cable.";
#ifdef __linux__
        case TCause::Permission: return "Join the 'dialout' group: sudo usermod -aG dialout $USER, then log in again.";
#endif
        case TCause::InUse: return "Close the other program that uses the port, then try again.";
        case TCause::HungUp: return "Check the cable and that the receiver is powered.";
        case TCause::HostUnknown:
        case TCause::Unreachable:
        case TCause::Refused:
        case TCause::NoAnswer: return "Check the host name and port, the network, and that the device server runs.";
        case TCause::ServerClosed:
            return "Check that the device server runs, that it can open its serial device, and that no other client "
                   "took the line over.";
        default: return {};
    }
}

std::string PortOperationText(uint8_t code) {
    switch (code) {
        case CommErrorCode::BaudRateRefused:
        case CommErrorCode::StopBitsRefused:
        case CommErrorCode::ParityRefused:
        case CommErrorCode::ByteSizeRefused:
        case CommErrorCode::GetStateFailed:
        case CommErrorCode::SetStateFailed: return "setting the line";
        case CommErrorCode::OpenFailed:
        case CommErrorCode::SetupQueuesFailed: return "opening";
        case CommErrorCode::WriteFailed: return "writing";
        case CommErrorCode::ReadFailed: return "reading";
        case CommErrorCode::CloseFailed: return "closing";
        case CommErrorCode::FlushFailed: return "draining its output";
        case CommErrorCode::SetTimeoutsFailed: return "setting time-outs";
        default: return "in use";
    }
}
