/*
 * Turns records of Ports class devices into port list entries and merges them into a list of COM
 * names. The instance id is cut at its backslashes, and the first level chooses how the second is
 * read: plain USB, FTDI's bus, or not at all. An id of unexpected form still leaves an entry with
 * name, description and maker.
 */
#include "Comport/WindowsPortDevices.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty parts are kept, so the result has at least one element and levels[0] can be read without a
// test.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "VID_0403" -> "0403"; empty when the part is not of that kind.
std::string IdAfter(const std::string& part, const char* prefix) {
    const std::string wanted = prefix;
    // Only the length and the prefix are tested; the four characters after it are not checked to
    // be hexadecimal.
    if (part.size() != wanted.size() + 4 || Lower(part.substr(0, wanted.size())) != Lower(wanted)) return {};
    return Lower(part.substr(wanted.size()));
}

// USB\VID_vvvv&PID_pppp[&MI_nn]\INSTANCE: the instance is the device's serial number, unless
// Windows made one up because the device has none (or for one interface of a composite device):
// such an instance holds '&'.
void ReadUsbId(const std::vector<std::string>& levels, TPortInfo& port) {
    const std::vector<std::string> ids = Split(levels[1], '&');
    if (ids.size() < 2) return;
    const std::string vendor = IdAfter(ids[0], "VID_");
    const std::string product = IdAfter(ids[1], "PID_");
    if (vendor.empty() || product.empty()) return;
    port.VidPid = vendor + ":" + product;
    // An "&MI_00" makes three ids, so such an interface gets its VidPid but no serial number.
    if (ids.size() == 2 && levels.size() > 2 && levels[2].find('&') == std::string::npos) port.SerialNumber = levels[2];
}

// FTDIBUS\VID_vvvv+PID_pppp+SERIALc\0000: FTDI's own driver appends the channel letter (A, B, ...)
// to the adapter's serial number.
void ReadFtdiBusId(const std::vector<std::string>& levels, TPortInfo& port) {
    const std::vector<std::string> ids = Split(levels[1], '+');
    if (ids.size() != 3) return;
    const std::string vendor = IdAfter(ids[0], "VID_");
    const std::string product = IdAfter(ids[1], "PID_");
    if (vendor.empty() || product.empty()) return;
    port.VidPid = vendor + ":" + product;
    // "FT42KAVA" becomes "FT42KAV"; a lone channel letter leaves the serial number empty.
    if (ids[2].size() > 1) port.SerialNumber = ids[2].substr(0, ids[2].size() - 1);
}

}  // namespace

TPortInfo PortInfoOf(const TPortsClassDevice& device) {
    TPortInfo port;
    port.Name = device.PortName;
    port.Description = device.FriendlyName;
    port.Manufacturer = device.Maker;
    const std::vector<std::string> levels = Split(device.InstanceId, '\\');
    // Both readers use levels[1] unchecked and rely on this test.
    if (levels.size() < 2) return port;
    const std::string bus = Lower(levels[0]);
    if (bus == "usb") ReadUsbId(levels, port);
    if (bus == "ftdibus") ReadFtdiBusId(levels, port);
    return port;
}

std::vector<TPortInfo> DescribePorts(std::vector<TPortInfo> ports, const std::vector<TPortsClassDevice>& devices) {
    for (TPortInfo& port : ports) {
        const auto device = std::find_if(devices.begin(), devices.end(), [&port](const TPortsClassDevice& d) {
            return Lower(d.PortName) == Lower(port.Name);
        });
        // The whole entry is replaced, description included, by that of the first device with the
        // same name.
        if (device != devices.end()) port = PortInfoOf(*device);
    }
    return ports;
}
