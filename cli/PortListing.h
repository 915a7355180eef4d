// --list-ports: the serial ports present, one a line: the name to give --port, then what the system
// knows of the device (maker, product, serial number, USB vendor and product id) and, on a line of
// its own, its stable name under /dev/serial/by-id, which stays the same whichever USB socket the
// adapter is in.
#pragma once

#include <string>
#include <vector>

#include "Comport/PortList.h"
#include "cli/OutputStream.h"

std::string PortListingText(const std::vector<TPortInfo>& ports);

// Returns the exit status.
int ListPorts(TOutputStream& out);
