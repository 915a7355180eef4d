// Telnet bytes as a device server sends them, for building what the tests' servers say.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Comport/net/TelnetCodes.h"

constexpr char Iac = static_cast<char>(Telnet::IAC);

inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// A report of the server: IAC SB COM-PORT-OPTION (command + 100) value IAC SE, 255 doubled.
inline std::string Report(uint8_t command, const std::string& value) {
    std::string out = {Iac, static_cast<char>(Telnet::SB), static_cast<char>(Telnet::OptionComPort),
                       static_cast<char>(command + ComPortCommand::ServerCode)};
    for (const char byte : value) {
        out.push_back(byte);
        if (byte == Iac) out.push_back(byte);
    }
    return out + std::string{Iac, static_cast<char>(Telnet::SE)};
}
