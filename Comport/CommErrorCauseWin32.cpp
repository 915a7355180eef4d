// The causes behind Win32 error numbers as GetLastError reports them for a COM port, then the
// network's (Winsock) numbers of a device server's socket.
#include <winsock2.h>  // with windows.h, and the network's error numbers

#include "Comport/CommErrorText.h"
#include "Comport/SystemErrorWords.h"

TCommCause CommCauseOf(uint32_t error) {
    switch (error) {
        case CommErrorDeviceRemoved:
        case 1617:  // ERROR_DEVICE_REMOVED
            return TCommCause::Removed;
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return TCommCause::NoDevice;
        case 5:   // ERROR_ACCESS_DENIED: Windows' answer when another program has the port open
        case 32:  // ERROR_SHARING_VIOLATION
            return TCommCause::InUse;
        case 21:    // ERROR_NOT_READY
        case 31:    // ERROR_GEN_FAILURE
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return TCommCause::HungUp;
        case 87:  // ERROR_INVALID_PARAMETER: the driver refused the line settings
            return TCommCause::Settings;
        case WSAEDESTADDRREQ: return TCommCause::BadAddress;
        case WSAHOST_NOT_FOUND:
        case WSATRY_AGAIN:
        case WSANO_RECOVERY:
        case WSANO_DATA: return TCommCause::HostUnknown;
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
        case WSAEHOSTUNREACH: return TCommCause::Unreachable;
        case WSAECONNREFUSED: return TCommCause::Refused;
        case WSAETIMEDOUT: return TCommCause::NoAnswer;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAESHUTDOWN: return TCommCause::ServerClosed;
        case 0: return TCommCause::None;
        default: return TCommCause::Other;
    }
}

std::string SystemErrorWords(uint32_t systemError) {
    if (CommCauseOf(systemError) == TCommCause::HostUnknown) return {};  // "unknown host" says it all
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        systemError, 0, text, sizeof text, nullptr);
    std::string words(text, length);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == '.')) words.pop_back();
    return (words.empty() ? "system error" : words) + " (" + std::to_string(systemError) + ")";
}
