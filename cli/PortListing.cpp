#include "cli/PortListing.h"

#include <algorithm>

#include "cli/ExitStatus.h"

namespace {

constexpr size_t NarrowestNameColumn = 8;

// "FTDI FT232R USB UART (serial A50285BI, USB 0403:6001)", "USB Serial Port (COM7), made by FTDI
// (serial FT42KAV, USB 0403:6001)" where Windows names the device, or the plain description.
std::string Details(const TPortInfo& port) {
    std::string what;
    if (!port.Product.empty()) {
        // Many products repeat their maker's name.
        const bool named = port.Manufacturer.empty() || port.Product.find(port.Manufacturer) != std::string::npos;
        what = named ? port.Product : port.Manufacturer + " " + port.Product;
    } else if (!port.Manufacturer.empty()) {
        what = port.Description.empty() ? port.Manufacturer : port.Description + ", made by " + port.Manufacturer;
    } else {
        what = port.Description;
    }
    std::string ids;
    if (!port.SerialNumber.empty()) ids = "serial " + port.SerialNumber;
    if (!port.VidPid.empty()) ids += (ids.empty() ? "" : ", ") + std::string("USB ") + port.VidPid;
    if (!ids.empty()) what += (what.empty() ? "" : " ") + std::string("(") + ids + ")";
    return what;
}

}  // namespace

std::string PortListingText(const std::vector<TPortInfo>& ports) {
    size_t width = NarrowestNameColumn;
    for (const TPortInfo& port : ports) width = std::max(width, port.Name.size());
    std::string text;
    for (const TPortInfo& port : ports) {
        const std::string details = Details(port);
        text += port.Name;
        if (!details.empty()) text += std::string(width + 2 - port.Name.size(), ' ') + details;
        text += "\n";
        if (!port.ById.empty()) text += std::string(width + 2, ' ') + port.ById + "\n";
    }
    return text;
}

int ListPorts(TOutputStream& out) {
    out.Write(PortListingText(ListPresentSerialPorts()));
    return ExitSuccess;
}
