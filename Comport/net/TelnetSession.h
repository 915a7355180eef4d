// One Telnet conversation with a serial device server, without any input or output of its own:
// it takes the server's bytes and separates the receiver's data from the server's commands, keeps
// the state of every option, owes the server the answers the protocol asks for, and encodes what
// goes the other way. What the server reports about its serial line is kept for the port to read.
//
// What the server sends is outside input: every byte sequence is taken, none is ever passed on as
// data unless it is data, and nothing grows without bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// What the server has reported about the serial line it drives. A count grows with every report
// of its setting, so a caller can tell an answer to its request from an earlier one.
struct TServerLine {
    uint32_t BaudRate = 0;  // 0 until reported
    uint8_t DataSize = 0;
    uint8_t Parity = 0;    // the option's codes, 1 none .. 5 space
    uint8_t StopSize = 0;  // the option's codes, 1 one, 2 two, 3 one and a half
    uint32_t BaudRateReports = 0;
    uint32_t DataSizeReports = 0;
    uint32_t ParityReports = 0;
    uint32_t StopSizeReports = 0;
    uint8_t LineState = 0;
    uint8_t ModemState = 0;
    bool OutputSuspended = false;  // the server asked us to stop sending until it resumes
};

class TTelnetSession {
public:
    enum class TOption : uint8_t { Off, On, Asked };  // Asked: we requested it, no answer yet

    // Longest subnegotiation kept; the rest of a longer one is read and dropped.
    static constexpr size_t LongestSubnegotiation = 256;
    // The text sent when the server asks who we are.
    static constexpr const char* Signature = "KAVRIN Firmware Upgrade";

    TTelnetSession();

    // The requests of a new connection: binary data both ways and, if wanted, serial-port control.
    // Returns the bytes to send.
    std::string Requests(bool comPortControl);

    // Takes bytes from the server. The receiver's data is appended to `data`; answers the server is
    // owed collect until TakeAnswers.
    void Receive(const uint8_t* bytes, size_t count, std::string& data);
    // The answers owed so far, in order; they must reach the server before any later data.
    std::string TakeAnswers();
    bool HasAnswers() const { return !FAnswers.empty(); }

    // Appends one data byte as it goes to the server: 255 doubled, and CR followed by NUL while
    // the server has not agreed to take binary data.
    void EncodeData(uint8_t byte, std::string& out) const;
    // A command of the serial-port control option with its value, escaped.
    std::string ComPortRequest(uint8_t command, const std::string& value) const;
    static std::string BigEndian32(uint32_t value);

    TOption Ours(uint8_t option) const { return FOurs[option]; }
    TOption Theirs(uint8_t option) const { return FTheirs[option]; }
    // True once the server has answered every request of Requests.
    bool Settled() const;
    bool ComPortAgreed() const { return FOurs[ComPortOption()] == TOption::On; }
    const TServerLine& Line() const { return FLine; }
    // The server's own signature, when it sent one.
    const std::string& ServerSignature() const { return FServerSignature; }

private:
    enum class TState : uint8_t { Data, Command, Option, Sub, SubCommand };
    static uint8_t ComPortOption();

    void DataByte(uint8_t byte, std::string& data);
    void CommandByte(uint8_t byte, std::string& data);
    void OptionByte(uint8_t option);
    void SubByte(uint8_t byte);
    void SubCommandByte(uint8_t byte);
    void KeepSubByte(uint8_t byte);
    void EndSubnegotiation();
    void ComPortReport(uint8_t command, const std::string& value);
    void Answer(uint8_t verb, uint8_t option);

    TState FState = TState::Data;
    uint8_t FVerb = 0;
    bool FAfterCr = false;     // the last data byte was CR: a NUL after it is the line rule's
    bool FSubTooLong = false;  // the subnegotiation outgrew its limit and is dropped
    std::string FSub;
    std::string FAnswers;
    std::array<TOption, 256> FOurs;
    std::array<TOption, 256> FTheirs;
    TServerLine FLine;
    std::string FServerSignature;
};
