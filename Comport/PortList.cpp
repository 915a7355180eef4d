/*
 * Joins the known fields of a port into text for display, skipping the empty ones. PortDetails
 * puts each item on its own line, while PortSummary makes one line with the ids in brackets.
 * Neither uses Name, so a record holding nothing else gives an empty string.
 */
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

std::string PortSummary(const TPortInfo& port) {
    std::string what;
    if (!port.Product.empty()) {
        // Many products repeat their maker's name.
        const bool named = port.Manufacturer.empty() || port.Product.find(port.Manufacturer) != std::string::npos;
        // Maker "FTDI" and product "FT232R USB UART" give "FTDI FT232R USB UART"; a product
        // already containing "FTDI" stays as it is.
        what = named ? port.Product : port.Manufacturer + " " + port.Product;
    } else if (!port.Manufacturer.empty()) {
        what = port.Description.empty() ? port.Manufacturer : port.Description + ", made by " + port.Manufacturer;
    } else {
        what = port.Description;
    }
    std::string ids;
    if (!port.SerialNumber.empty()) ids = "serial " + port.SerialNumber;
    // The comma appears only after a serial number: "serial A1, USB 0403:6001", or "USB 0403:6001"
    // alone.
    if (!port.VidPid.empty()) ids += (ids.empty() ? "" : ", ") + std::string("USB ") + port.VidPid;
    if (!ids.empty()) what += (what.empty() ? "" : " ") + std::string("(") + ids + ")";
    return what;
}
