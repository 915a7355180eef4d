// The port list on Windows: the COM names, and what SetupAPI knows of the device behind each.
#include "Comport/PortList.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <devguid.h>
#include <setupapi.h>

#include "Comport/WindowsPortDevices.h"

namespace {

TPortInfo Port(const std::string& name, const std::string& description) {
    TPortInfo port;
    port.Name = name;
    port.Description = description;
    return port;
}

// Reads one text property of a device. A failed call, a value too long for the buffer or a type
// other than REG_SZ gives an empty string. The size passed is one less than the zeroed buffer, so
// the text is terminated even if the stored value is not.
std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    char text[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                           sizeof text - 1, nullptr) ||
        type != REG_SZ)
        return {};
    return text;
}

// The "PortName" value of the device's own key: the COM name the port goes by.
std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    char name[64] = {};
    // On input this is the room offered, and the call overwrites it with the size read. The byte
    // held back keeps name terminated, as registry strings need not end in a zero.
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::string(name) : std::string();
}

// COM1 to COM32, in that order, each with what is known of a device behind it.
std::vector<TPortInfo> ComOneToThirtyTwo() {
    std::vector<TPortInfo> ports;
    for (int number = 1; number <= 32; ++number) ports.push_back(Port("COM" + std::to_string(number), ""));
    return ports;
}

}  // namespace

// Collects the present devices of the ports class that have a COM name. An empty result can also
// mean that the device list could not be opened.
std::vector<TPortsClassDevice> PresentPortsClassDevices() {
    std::vector<TPortsClassDevice> found;
    const HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return found;
    SP_DEVINFO_DATA device{};
    // SetupAPI checks this size and fails the enumeration if it is not set beforehand.
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        TPortsClassDevice entry;
        entry.PortName = PortNameOf(devices, device);
        if (entry.PortName.empty()) continue;  // a printer port or the like
        char id[512] = {};
        // A device whose instance id cannot be read is still listed, with InstanceId left empty.
        if (SetupDiGetDeviceInstanceIdA(devices, &device, id, sizeof id, nullptr)) entry.InstanceId = id;
        entry.FriendlyName = Property(devices, device, SPDRP_FRIENDLYNAME);
        entry.Maker = Property(devices, device, SPDRP_MFG);
        found.push_back(entry);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

std::vector<TPortInfo> ListSerialPorts() { return DescribePorts(ComOneToThirtyTwo(), PresentPortsClassDevices()); }

std::vector<TPortInfo> ListPresentSerialPorts() {
    std::vector<TPortInfo> ports;
    // Each name is looked up in turn, so the list comes out in number order: COM2 before COM10.
    for (int number = 1; number <= 256; ++number) {
        const std::string name = "COM" + std::to_string(number);
        char target[512] = {};
        // A result of 0 means the name is not defined, so it is skipped. Otherwise target holds
        // the device path behind the name, which serves as the description handed to
        // DescribePorts.
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) ports.push_back(Port(name, target));
    }
    return DescribePorts(ports, PresentPortsClassDevices());
}
