// Ports named by the USB adapter behind them: "usb:SERIAL", or "usb:VID:PID:SERIAL" where two makers
// could share a serial number. COM numbers and ttyUSBn change with every replug; an adapter's serial
// number does not, so a rack of adapters can be told apart by it.
#pragma once

#include <string>
#include <vector>

#include "Comport/PortList.h"

// A name of that form (it begins with "usb:").
bool IsUsbPortName(const std::string& portName);

// The outcome of looking a USB name up among the ports present.
struct TUsbPortMatch {
    std::string Name;   // the one port that matches ("ttyUSB1", "COM7"); empty when none or several do
    std::string Error;  // why not, with the ports seen, when Name is empty
};

// The port whose adapter has the serial number (and the vendor and product ids, when given). Serial
// numbers and ids compare without regard to case: Windows gives them in capitals.
TUsbPortMatch MatchUsbPortName(const std::string& portName, const std::vector<TPortInfo>& ports);

// The same among the ports present on this machine now.
TUsbPortMatch ResolveUsbPortName(const std::string& portName);
