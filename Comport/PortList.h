// The serial ports this machine offers, for the port box of the wizard and the command line's list.
#pragma once

#include <string>
#include <vector>

struct TPortInfo {
    std::string Name;         // what the user picks or types: "COM3", "ttyUSB0"
    std::string Description;  // what the system knows about the device; may be empty
};

// Windows: "COM1" to "COM32", in that order. Linux: the serial devices present (ttyS* with a UART
// behind it, ttyUSB*, ttyACM*, ...), in natural order, each with its product or driver name.
std::vector<TPortInfo> ListSerialPorts();
