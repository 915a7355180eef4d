// The serial ports this machine offers, for the port box of the wizard and the command line's list.
#pragma once

#include <string>
#include <vector>

struct TPortInfo {
    std::string Name;         // what the user picks or types: "COM3", "ttyUSB0"
    std::string Description;  // what the system knows about the device; may be empty
};

// The names the wizard's port box offers. Windows: "COM1" to "COM32", in that order. Elsewhere:
// the serial devices present (ttyS* with a UART behind it, ttyUSB*, ttyACM*, ...), in natural
// order, each with its product or driver name, followed by the paths listed in the environment
// variable KAVRIN_EXTRA_PORTS (colon-separated), so a simulated receiver on a pseudo-terminal can
// be offered for demonstrations and training.
std::vector<TPortInfo> ListSerialPorts();

// The serial ports present on this machine. Windows: every COM name the system knows, with the
// device behind it. Elsewhere: the same list as ListSerialPorts().
std::vector<TPortInfo> ListPresentSerialPorts();
