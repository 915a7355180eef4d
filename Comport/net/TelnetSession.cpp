#include "Comport/net/TelnetSession.h"

#include "Comport/net/TelnetCodes.h"

namespace {

// What we take on: binary data both ways, no go-ahead signals, and serial-port control from our
// side only. Everything else (echo above all) is refused.
bool WeWill(uint8_t option) {
    return option == Telnet::OptionBinary || option == Telnet::OptionSuppressGoAhead || option == Telnet::OptionComPort;
}
bool TheyMay(uint8_t option) { return option == Telnet::OptionBinary || option == Telnet::OptionSuppressGoAhead; }

uint32_t BigEndianValue(const std::string& value) {
    uint32_t result = 0;
    for (const char byte : value) result = (result << 8) | static_cast<uint8_t>(byte);
    return result;
}

char Byte(uint8_t value) { return static_cast<char>(value); }

}  // namespace

TTelnetSession::TTelnetSession() {
    FOurs.fill(TOption::Off);
    FTheirs.fill(TOption::Off);
}

uint8_t TTelnetSession::ComPortOption() { return Telnet::OptionComPort; }

std::string TTelnetSession::Requests(bool comPortControl) {
    std::string out;
    auto ask = [&out](std::array<TOption, 256>& side, uint8_t verb, uint8_t option) {
        if (side[option] != TOption::Off) return;  // agreed already: the server asked first
        side[option] = TOption::Asked;
        out += {Byte(Telnet::IAC), Byte(verb), Byte(option)};
    };
    ask(FOurs, Telnet::WILL, Telnet::OptionBinary);
    ask(FTheirs, Telnet::DO, Telnet::OptionBinary);
    if (comPortControl) ask(FOurs, Telnet::WILL, Telnet::OptionComPort);
    return out;
}

bool TTelnetSession::Settled() const {
    for (size_t option = 0; option < FOurs.size(); ++option)
        if (FOurs[option] == TOption::Asked || FTheirs[option] == TOption::Asked) return false;
    return true;
}

void TTelnetSession::Receive(const uint8_t* bytes, size_t count, std::string& data) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (FState) {
            case TState::Data: DataByte(byte, data); break;
            case TState::Command: CommandByte(byte, data); break;
            case TState::Option: OptionByte(byte); break;
            case TState::Sub: SubByte(byte); break;
            case TState::SubCommand: SubCommandByte(byte); break;
        }
    }
}

std::string TTelnetSession::TakeAnswers() {
    std::string answers;
    answers.swap(FAnswers);
    return answers;
}

void TTelnetSession::DataByte(uint8_t byte, std::string& data) {
    if (byte == Telnet::IAC) {
        FState = TState::Command;
        return;
    }
    // Without binary mode a server sends a lone CR as CR NUL; that NUL is not the receiver's.
    const bool lineRuleNul = FAfterCr && byte == 0 && FTheirs[Telnet::OptionBinary] != TOption::On;
    FAfterCr = byte == '\r';
    if (!lineRuleNul) data.push_back(Byte(byte));
}

void TTelnetSession::CommandByte(uint8_t byte, std::string& data) {
    FState = TState::Data;
    switch (byte) {
        case Telnet::IAC:  // the doubled escape: the data byte 255
            FAfterCr = false;
            data.push_back(Byte(Telnet::IAC));
            break;
        case Telnet::WILL:
        case Telnet::WONT:
        case Telnet::DO:
        case Telnet::DONT:
            FVerb = byte;
            FState = TState::Option;
            break;
        case Telnet::SB:
            FSub.clear();
            FSubTooLong = false;
            FState = TState::Sub;
            break;
        default:
            // NOP, data mark, break, interrupt, abort output, are-you-there, erase, go-ahead, a stray
            // end of subnegotiation or a code without meaning: nothing of it is the receiver's data,
            // and none of it asks anything of a client that only passes bytes on.
            break;
    }
}

// Option negotiation without loops: a request that changes nothing is not answered, and an
// answer to our own request is not answered again.
void TTelnetSession::OptionByte(uint8_t option) {
    FState = TState::Data;
    switch (FVerb) {
        case Telnet::WILL:
            if (FTheirs[option] == TOption::On) break;
            if (TheyMay(option)) {
                if (FTheirs[option] == TOption::Off) Answer(Telnet::DO, option);
                FTheirs[option] = TOption::On;
            } else {
                if (FTheirs[option] == TOption::Off) Answer(Telnet::DONT, option);
                FTheirs[option] = TOption::Off;
            }
            break;
        case Telnet::WONT:
            if (FTheirs[option] == TOption::On) Answer(Telnet::DONT, option);
            FTheirs[option] = TOption::Off;
            break;
        case Telnet::DO:
            if (FOurs[option] == TOption::On) break;
            if (WeWill(option)) {
                if (FOurs[option] == TOption::Off) Answer(Telnet::WILL, option);
                FOurs[option] = TOption::On;
            } else {
                if (FOurs[option] == TOption::Off) Answer(Telnet::WONT, option);
                FOurs[option] = TOption::Off;
            }
            break;
        case Telnet::DONT:
            if (FOurs[option] == TOption::On) Answer(Telnet::WONT, option);
            FOurs[option] = TOption::Off;
            break;
        default: break;
    }
}

void TTelnetSession::SubByte(uint8_t byte) {
    if (byte == Telnet::IAC)
        FState = TState::SubCommand;
    else
        KeepSubByte(byte);
}

void TTelnetSession::SubCommandByte(uint8_t byte) {
    if (byte == Telnet::IAC) {  // an escaped 255 inside the subnegotiation
        FState = TState::Sub;
        KeepSubByte(byte);
        return;
    }
    FState = TState::Data;
    if (byte == Telnet::SE) {
        EndSubnegotiation();
        return;
    }
    // Any other command ends the subnegotiation unfinished, and it is dropped; the command itself
    // still counts, so a broken subnegotiation cannot swallow the rest of the conversation.
    std::string noData;
    CommandByte(byte, noData);
}

void TTelnetSession::KeepSubByte(uint8_t byte) {
    if (FSub.size() < LongestSubnegotiation)
        FSub.push_back(Byte(byte));
    else
        FSubTooLong = true;
}

void TTelnetSession::EndSubnegotiation() {
    if (FSubTooLong || FSub.size() < 2 || static_cast<uint8_t>(FSub[0]) != Telnet::OptionComPort) return;
    ComPortReport(static_cast<uint8_t>(FSub[1]), FSub.substr(2));
}

// The server's answers and notifications; a value of the wrong length is no report at all.
void TTelnetSession::ComPortReport(uint8_t command, const std::string& value) {
    if (command < ComPortCommand::ServerCode) return;  // a client's command has no meaning here
    const bool oneByte = value.size() == 1;
    const uint8_t first = value.empty() ? 0 : static_cast<uint8_t>(value[0]);
    switch (command - ComPortCommand::ServerCode) {
        case ComPortCommand::Signature:
            if (value.empty())
                FAnswers += ComPortRequest(ComPortCommand::Signature, Signature);
            else
                FServerSignature = value;
            break;
        case ComPortCommand::SetBaudRate:
            if (value.size() != 4) break;
            FLine.BaudRate = BigEndianValue(value);
            ++FLine.BaudRateReports;
            break;
        case ComPortCommand::SetDataSize:
            if (!oneByte) break;
            FLine.DataSize = first;
            ++FLine.DataSizeReports;
            break;
        case ComPortCommand::SetParity:
            if (!oneByte) break;
            FLine.Parity = first;
            ++FLine.ParityReports;
            break;
        case ComPortCommand::SetStopSize:
            if (!oneByte) break;
            FLine.StopSize = first;
            ++FLine.StopSizeReports;
            break;
        case ComPortCommand::NotifyLineState:
            if (oneByte) FLine.LineState = first;
            break;
        case ComPortCommand::NotifyModemState:
            if (oneByte) FLine.ModemState = first;
            break;
        case ComPortCommand::FlowControlSuspend: FLine.OutputSuspended = true; break;
        case ComPortCommand::FlowControlResume: FLine.OutputSuspended = false; break;
        default: break;  // control lines, masks and purges only confirm; nothing to keep
    }
}

void TTelnetSession::Answer(uint8_t verb, uint8_t option) { FAnswers += {Byte(Telnet::IAC), Byte(verb), Byte(option)}; }

void TTelnetSession::EncodeData(uint8_t byte, std::string& out) const {
    out.push_back(Byte(byte));
    if (byte == Telnet::IAC)
        out.push_back(Byte(Telnet::IAC));
    else if (byte == '\r' && FOurs[Telnet::OptionBinary] != TOption::On)
        out.push_back('\0');
}

std::string TTelnetSession::ComPortRequest(uint8_t command, const std::string& value) const {
    std::string out = {Byte(Telnet::IAC), Byte(Telnet::SB), Byte(Telnet::OptionComPort), Byte(command)};
    for (const char byte : value) {
        out.push_back(byte);
        if (static_cast<uint8_t>(byte) == Telnet::IAC) out.push_back(byte);
    }
    out += {Byte(Telnet::IAC), Byte(Telnet::SE)};
    return out;
}

std::string TTelnetSession::BigEndian32(uint32_t value) {
    return {Byte(static_cast<uint8_t>(value >> 24)), Byte(static_cast<uint8_t>(value >> 16)),
            Byte(static_cast<uint8_t>(value >> 8)), Byte(static_cast<uint8_t>(value))};
}
