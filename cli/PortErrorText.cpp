#include "cli/PortErrorText.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#include "Comport/comm.h"

namespace {

enum class TCause { None, NoDevice, Permission, Busy, HungUp, NotSerial, Settings, Other };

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
            return TCause::Busy;
        case 21:    // ERROR_NOT_READY
        case 31:    // ERROR_GEN_FAILURE
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return TCause::HungUp;
        case 87:  // ERROR_INVALID_PARAMETER: the driver refused the line settings
            return TCause::Settings;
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
    if (number == EBUSY || number == EWOULDBLOCK || number == EAGAIN) return TCause::Busy;
    if (number == EIO) return TCause::HungUp;
    if (number == ENOTTY) return TCause::NotSerial;
    if (number == EINVAL) return TCause::Settings;
    return TCause::Other;
}
#endif

}  // namespace

std::string PortErrorText(uint32_t systemError) {
    switch (CauseOf(systemError)) {
        case TCause::NoDevice: return "no such device";
        case TCause::Permission: return "permission denied";
        case TCause::Busy: return "port busy: another program has it open";
        case TCause::HungUp: return "the line hung up (input/output error)";
        case TCause::NotSerial: return "not a serial port";
        case TCause::Settings: return "the port does not support these line settings";
        case TCause::None: return "failed without a system error";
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
        case TCause::Busy: return "Close the other program that uses the port, then try again.";
        case TCause::HungUp: return "Check the cable and that the receiver is powered.";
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
