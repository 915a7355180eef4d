#include "Comport/PortPath.h"

#include "Comport/net/NetworkAddress.h"

std::string PortPathFor(const std::string& portName) {
    if (IsNetworkPortName(portName)) return portName;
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
