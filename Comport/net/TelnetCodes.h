// The codes of Telnet and of its serial-port control option that a port over the network speaks
// with a serial device server.
#pragma once

#include <cstdint>

namespace Telnet {

// Commands: each follows the escape byte IAC.
enum : uint8_t {
    SE = 240,  // end of a subnegotiation
    NOP = 241,
    DM = 242,
    BRK = 243,
    IP = 244,
    AO = 245,
    AYT = 246,
    EC = 247,
    EL = 248,
    GA = 249,
    SB = 250,  // start of a subnegotiation
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,  // escape; doubled, it stands for the data byte 255
};

// Options.
enum : uint8_t {
    OptionBinary = 0,  // 8-bit data without the CR NUL rule
    OptionEcho = 1,
    OptionSuppressGoAhead = 3,
    OptionComPort = 44,  // serial-port control: rates, framing, notifications
};

}  // namespace Telnet

// Commands of the serial-port control option. The client sends these codes; the server answers
// and notifies with the same code plus ServerCode.
namespace ComPortCommand {

enum : uint8_t {
    Signature = 0,
    SetBaudRate = 1,  // four bytes, most significant first; 0 asks for the rate in force
    SetDataSize = 2,  // one byte; 0 asks
    SetParity = 3,    // one byte; 0 asks
    SetStopSize = 4,  // one byte; 0 asks
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,  // the server's buffer is full: stop sending
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr uint8_t ServerCode = 100;

// The option's own values for parity and stop bits.
enum : uint8_t { ParityNone = 1, ParityOdd = 2, ParityEven = 3, ParityMark = 4, ParitySpace = 5 };
enum : uint8_t { StopOne = 1, StopTwo = 2, StopOneAndHalf = 3 };

}  // namespace ComPortCommand
