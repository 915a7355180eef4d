// Fuzz target: whatever a device server sends, the Telnet conversation never crashes, never grows
// without bound, and never passes a command byte on as receiver data nor loses a data byte.
//
// Input layout: byte 0 picks the form.
//   even: the rest is the server's byte stream as it is, cut into chunks at the bytes 0xFE 0xFE;
//         only the bounds are checked.
//   odd:  the rest describes a well-formed stream, segment by segment: data (escaped), option
//         negotiation, single commands, subnegotiations (some cut short by a command), and IAC
//         before a byte that is no command. The data that must come out is known exactly; the
//         stream is fed in chunks whose lengths come from the input too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Comport/net/TelnetCodes.h"
#include "Comport/net/TelnetSession.h"

namespace {

void Fail() { __builtin_trap(); }

constexpr char Iac = static_cast<char>(Telnet::IAC);

// A session that agreed to binary both ways and to serial-port control, as with ser2net.
void Agree(TTelnetSession& session) {
    session.Requests(true);
    const std::string answers = {Iac, static_cast<char>(Telnet::DO), 0, Iac, static_cast<char>(Telnet::WILL), 0,
                                 Iac, static_cast<char>(Telnet::DO), 44};
    std::string data;
    session.Receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), data);
    session.TakeAnswers();
    if (!data.empty()) Fail();
}

class TInput {
public:
    TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FAt >= FSize; }
    uint8_t Next() { return FAt < FSize ? FData[FAt++] : 0; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

void AppendEscaped(std::string& stream, uint8_t byte) {
    stream.push_back(static_cast<char>(byte));
    if (byte == Telnet::IAC) stream.push_back(Iac);
}

// Builds the stream and the data it must yield.
void Build(TInput& in, std::string& stream, std::string& expected) {
    while (!in.Empty()) {
        switch (in.Next() % 6) {
            case 0: {  // data
                const int count = in.Next() % 16;
                for (int i = 0; i < count; ++i) {
                    const uint8_t byte = in.Next();
                    AppendEscaped(stream, byte);
                    expected.push_back(static_cast<char>(byte));
                }
                break;
            }
            case 1: {  // option negotiation; binary stays agreed, or a CR NUL would lose its NUL
                const uint8_t verb = static_cast<uint8_t>(Telnet::WILL + in.Next() % 4);
                uint8_t option = in.Next();
                if (option == Telnet::OptionBinary) option = Telnet::OptionEcho;
                stream += {Iac, static_cast<char>(verb), static_cast<char>(option)};
                break;
            }
            case 2:  // a single command: end of subnegotiation, NOP, ..., go-ahead
                stream += {Iac, static_cast<char>(Telnet::SE + in.Next() % 10)};
                break;
            case 3:
            case 4: {  // a subnegotiation, complete or cut short by a single command
                stream += {Iac, static_cast<char>(Telnet::SB)};
                const int count = in.Next() % 40;
                for (int i = 0; i < count; ++i) AppendEscaped(stream, in.Next());
                const bool complete = in.Next() % 2 == 0;
                stream += {Iac, static_cast<char>(complete ? Telnet::SE : Telnet::NOP + in.Next() % 9)};
                break;
            }
            case 5:  // IAC before a byte that is no command: both are dropped
                stream += {Iac, static_cast<char>(in.Next() % Telnet::SE)};
                break;
        }
    }
}

void Feed(TTelnetSession& session, const std::string& stream, TInput& cuts, std::string& data) {
    size_t at = 0;
    while (at < stream.size()) {
        const size_t chunk = 1 + cuts.Next() % 64;
        const size_t length = chunk < stream.size() - at ? chunk : stream.size() - at;
        session.Receive(reinterpret_cast<const uint8_t*>(stream.data()) + at, length, data);
        at += length;
        // Answers: three bytes for a negotiation of three, our signature for a question of six.
        if (session.TakeAnswers().size() > 6 * length + 64) Fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TTelnetSession session;
    if (data[0] % 2 == 1) Agree(session);
    TInput in(data + 1, size - 1);

    if (data[0] % 2 == 0) {
        std::string received;
        const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
        size_t at = 0;
        while (at <= stream.size()) {
            const size_t cut = stream.find("\xFE\xFE", at);
            const size_t end = cut == std::string::npos ? stream.size() : cut;
            session.Receive(reinterpret_cast<const uint8_t*>(stream.data()) + at, end - at, received);
            if (session.TakeAnswers().size() > 6 * (end - at) + 64) Fail();
            at = end + 2;
        }
        // Every data byte stands for at least one byte of the stream.
        if (received.size() > stream.size()) Fail();
        if (session.ServerSignature().size() > TTelnetSession::LongestSubnegotiation) Fail();
        return 0;
    }

    std::string stream;
    std::string expected;
    Build(in, stream, expected);
    std::string received;
    TInput cuts(data, size);
    Feed(session, stream, cuts, received);
    if (received != expected) Fail();
    return 0;
}
