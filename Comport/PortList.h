// The serial ports this machine offers, for the port box of the wizard and the command line's list.
#pragma once

#include <string>
#include <vector>

struct TPortInfo {
    std::string Name;          // what the user picks or types: "COM3", "ttyUSB0"
    std::string Description;   // what the system knows about the device; may be empty
    std::string Manufacturer;  // the USB device's maker, where known
    std::string Product;       // the USB device's product name, where known
    std::string SerialNumber;  // the USB device's serial number, where known
    std::string VidPid;        // USB vendor and product id, "0403:6001", where known
    std::string ById;          // the stable name under /dev/serial/by-id/, where there is one
};

// The names the wizard's port box offers. Windows: "COM1" to "COM32", in that order. Elsewhere:
// the serial devices present (ttyS* with a UART behind it, ttyUSB*, ttyACM*, ...), in natural
// order, each with its product or driver name and its USB details, followed by the paths listed in
// the environment variable KAVRIN_EXTRA_PORTS (colon-separated), so a simulated receiver on a
// pseudo-terminal can be offered for demonstrations and training.
std::vector<TPortInfo> ListSerialPorts();

// The serial ports present on this machine. Windows: every COM name the system knows, with the
// device behind it. Elsewhere: the same list as ListSerialPorts().
std::vector<TPortInfo> ListPresentSerialPorts();

// What is known of a port beyond its name, on one line: "FTDI FT232R USB UART (serial A50285BI, USB
// 0403:6001)", "USB Serial Port (COM7), made by FTDI (serial FT42KAV, USB 0403:6001)" where Windows
// names the device, or the plain description. Empty when nothing is known.
std::string PortSummary(const TPortInfo& port);

// What is known of a port beyond its name, one item a line, for a tooltip or a listing: the
// product (or the description), "made by ...", "serial number ...", "USB id ...", the stable name.
// Empty when nothing is known.
std::string PortDetails(const TPortInfo& port);
