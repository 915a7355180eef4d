// The port list on Windows: the COM names, and the devices the system knows behind them.
#include "Comport/PortList.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
TPortInfo Port(const std::string& name, const std::string& description) {
    TPortInfo port;
    port.Name = name;
    port.Description = description;
    return port;
}
}  // namespace

std::vector<TPortInfo> ListSerialPorts() {
    std::vector<TPortInfo> ports;
    for (int number = 1; number <= 32; ++number) ports.push_back(Port("COM" + std::to_string(number), ""));
    return ports;
}

std::vector<TPortInfo> ListPresentSerialPorts() {
    std::vector<TPortInfo> ports;
    for (int number = 1; number <= 256; ++number) {
        const std::string name = "COM" + std::to_string(number);
        char target[512] = {};
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) ports.push_back(Port(name, target));
    }
    return ports;
}
