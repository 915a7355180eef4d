/*
 * Finds the one present port whose USB adapter carries the serial number given in a "usb:" name.
 * The name is split into an optional id pair and a serial number, and the ports are compared with
 * both. Exactly one hit yields a port name; otherwise the result carries an error text listing the
 * ports seen.
 */
#include "Comport/UsbPortName.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* Prefix = "usb:";

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// matter too: tolower is undefined for a negative char.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct TWanted {
    std::string VidPid;  // "0403:6001", or empty for any
    std::string Serial;
};

// "usb:SERIAL" or "usb:VID:PID:SERIAL"; false for anything else ("usb:", "usb:a:b").
bool Parse(const std::string& portName, TWanted* wanted) {
    // The prefix is cut off by length, unchecked, so the name must already have passed
    // IsUsbPortName.
    const std::string rest = portName.substr(std::string(Prefix).size());
    const size_t first = rest.find(':');
    if (first == std::string::npos) {
        wanted->Serial = rest;
        return !rest.empty();
    }
    const size_t second = rest.find(':', first + 1);
    // With "0403:6001:FT42" the colons are at 4 and 9, giving "0403:6001" and "FT42". Empty parts
    // are refused; a further colon stays in the serial number.
    if (second == std::string::npos || first == 0 || second == first + 1 || second + 1 >= rest.size()) return false;
    wanted->VidPid = rest.substr(0, second);
    wanted->Serial = rest.substr(second + 1);
    return true;
}

std::string PortsSeen(const std::vector<TPortInfo>& ports) {
    if (ports.empty()) return "no serial ports are present";
    std::string seen = "ports seen:";
    for (const TPortInfo& port : ports) {
        seen += " " + port.Name;
        if (!port.SerialNumber.empty()) seen += " (serial " + port.SerialNumber + ")";
        seen += port.Name == ports.back().Name ? "" : ",";
    }
    return seen;
}

}  // namespace

bool IsUsbPortName(const std::string& portName) { return portName.rfind(Prefix, 0) == 0; }

TUsbPortMatch MatchUsbPortName(const std::string& portName, const std::vector<TPortInfo>& ports) {
    TWanted wanted;
    if (!Parse(portName, &wanted)) return {"", portName + ": a USB adapter is named usb:SERIAL or usb:VID:PID:SERIAL"};
    std::vector<std::string> matches;
    for (const TPortInfo& port : ports) {
        // Parse never lets an empty serial number through, so ports without one cannot match here.
        if (!SameText(port.SerialNumber, wanted.Serial)) continue;
        if (!wanted.VidPid.empty() && !SameText(port.VidPid, wanted.VidPid)) continue;
        matches.push_back(port.Name);
    }
    if (matches.size() == 1) return {matches.front(), ""};
    if (matches.empty()) return {"", portName + " matches no port; " + PortsSeen(ports)};
    return {"", portName + " matches " + std::to_string(matches.size()) +
                    " ports; name the adapter by usb:VID:PID:SERIAL; " + PortsSeen(ports)};
}

TUsbPortMatch ResolveUsbPortName(const std::string& portName) {
    return MatchUsbPortName(portName, ListPresentSerialPorts());
}
