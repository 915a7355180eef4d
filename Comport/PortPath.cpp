#include "Comport/PortPath.h"

#include "Comport/UsbPortName.h"
#include "Comport/net/NetworkAddress.h"

std::string PortPathFor(const std::string& portName) {
    if (IsNetworkPortName(portName)) return portName;
    if (IsUsbPortName(portName)) {
        // The adapter's port as it is named now; a name that finds none or several opens nothing.
        const TUsbPortMatch match = ResolveUsbPortName(portName);
        return match.Name.empty() ? portName : PortPathFor(match.Name);
    }
#ifdef _WIN32
    return "\\\\.\\" + portName;
#else
    if (!portName.empty() && portName[0] == '/') return portName;
    return "/dev/" + portName;
#endif
}

bool IsMalformedNetworkPortName(const std::string& portName) {
    TNetworkAddress address;
    return IsNetworkPortName(portName) && !ParseNetworkPortName(portName, &address);
}
