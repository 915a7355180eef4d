// Port names that reach a serial line through a device server on the network:
//   rfc2217://HOST:PORT   Telnet with serial-port control: the server's line takes our settings
//   socket://HOST:PORT    plain TCP: the server's line keeps its own settings
// HOST is a name, an IPv4 address or an IPv6 address in brackets; the prefix may be written in any
// case. Every other name is a local device, as before.
#pragma once

#include <cstdint>
#include <string>

enum class TNetworkKind { ComPortControl, RawTcp };

struct TNetworkAddress {
    TNetworkKind Kind = TNetworkKind::ComPortControl;
    std::string Host;
    uint16_t Port = 0;
};

// True when the name begins with one of the two prefixes, whether or not the rest is well formed.
bool IsNetworkPortName(const std::string& name);
// The address a well-formed network name stands for; false for a malformed one.
bool ParseNetworkPortName(const std::string& name, TNetworkAddress* address);
