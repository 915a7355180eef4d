// The serial devices of a Linux system as sysfs and /dev show them. The two roots can be moved, so
// that a test can build a small device tree of its own.
#pragma once

#include <string>
#include <vector>

#include "Comport/PortList.h"

struct TDeviceRoots {
    std::string Sys = "/sys";
    std::string Dev = "/dev";
};

// The serial devices under the roots, in natural order ("ttyS2" before "ttyS10"): those of
// Sys/class/tty with a device behind them, less the UART slots where no UART answered. Each with
// its product or driver name, the USB device's maker, product, serial number and vendor:product ids
// where it is a USB device, and its name under Dev/serial/by-id/ where one leads to it.
std::vector<TPortInfo> ListSysfsSerialPorts(const TDeviceRoots& roots);
