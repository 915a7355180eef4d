#include "Comport/PortList.h"

std::string PortDetails(const TPortInfo& port) {
    std::string details;
    auto add = [&details](const std::string& line) {
        if (line.empty()) return;
        if (!details.empty()) details += '\n';
        details += line;
    };
    add(port.Product.empty() ? port.Description : port.Product);
    if (!port.Manufacturer.empty()) add("made by " + port.Manufacturer);
    if (!port.SerialNumber.empty()) add("serial number " + port.SerialNumber);
    if (!port.VidPid.empty()) add("USB id " + port.VidPid);
    add(port.ById);
    return details;
}
