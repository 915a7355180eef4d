// Port names as the user types them, and the device path each one opens.
#pragma once

#include <string>

// The device path for a port name as the user typed it, used exactly as typed.
// Windows: "\\.\" + name. Elsewhere: the name itself when it begins with '/', else "/dev/" + name.
// A network port name (rfc2217://HOST:PORT, socket://HOST:PORT) is its own path on every platform.
// A USB adapter's name (usb:SERIAL, usb:VID:PID:SERIAL) is the path of the one port it finds among
// those present now, or the name itself, which opens nothing, when it finds none or several.
std::string PortPathFor(const std::string& portName);

// A name that asks for a device server (rfc2217://, socket://) but does not say HOST:PORT with a
// port number from 1 to 65535: a mistake in what was typed, found before any connection is tried.
bool IsMalformedNetworkPortName(const std::string& portName);
