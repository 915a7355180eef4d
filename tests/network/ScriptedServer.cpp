/*
 * Plays a device server on one end of a socket pair, so that a test can script its answers and see
 * what the client sent. A thread feeds the client's bytes one at a time to a Telnet state machine,
 * which separates data from option requests and port settings and answers those as the policy
 * says. One lock guards the records, the line settings and the replies, so a test may look or send
 * meanwhile. Stopping joins the thread before the socket is closed.
 */
#include "tests/network/ScriptedServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Comport/net/TelnetCodes.h"

namespace {

char Byte(int value) { return static_cast<char>(value); }

// Most significant byte first: 115200 is 0x0001C200 and gives 00 01 C2 00.
std::string BigEndian(uint32_t value) {
    return {Byte(value >> 24 & 0xFF), Byte(value >> 16 & 0xFF), Byte(value >> 8 & 0xFF), Byte(value & 0xFF)};
}

std::string Subnegotiation(uint8_t command, const std::string& value) {
    std::string out = {Byte(Telnet::IAC), Byte(Telnet::SB), Byte(Telnet::OptionComPort), Byte(command)};
    for (const char c : value) {
        out.push_back(c);
        // A 255 in the value goes out twice, or the client would take it for the start of a
        // command.
        if (static_cast<uint8_t>(c) == Telnet::IAC) out.push_back(c);
    }
    return out + std::string{Byte(Telnet::IAC), Byte(Telnet::SE)};
}

}  // namespace

TScriptedServer::TScriptedServer(TServerPolicy policy) : FPolicy(std::move(policy)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    FServer = ends[0];
    FClient = ends[1];
    // Started last, because the thread uses the server's end at once.
    FThread = std::thread([this] { Serve(); });
}

TScriptedServer::~TScriptedServer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FServer >= 0) close(FServer);
}

void TScriptedServer::Send(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(FLock);
    Reply(bytes);
}

void TScriptedServer::Close() {
    FStop = true;
    // Joined before the lock is taken, as the thread may need the lock to finish. It also polls
    // the socket without the lock, so the socket must stay open until then.
    if (FThread.joinable()) FThread.join();
    std::lock_guard<std::mutex> hold(FLock);
    if (FServer >= 0) close(FServer);
    FServer = -1;
}

// The caller holds the lock, so taking it here would deadlock. A send may accept only part of the
// bytes, hence the loop.
void TScriptedServer::Reply(const std::string& bytes) {
    size_t done = 0;
    while (FServer >= 0 && done < bytes.size()) {
        // Without MSG_NOSIGNAL, a client that has hung up could end the test program with SIGPIPE.
        const ssize_t sent = send(FServer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<size_t>(sent);
    }
}

std::string TScriptedServer::Data() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FData;
}

std::string TScriptedServer::Wire() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FWire;
}

std::vector<TControlRequest> TScriptedServer::Requests() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FRequests;
}

std::vector<uint32_t> TScriptedServer::RatesTaken() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FRatesTaken;
}

uint32_t TScriptedServer::Rate() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FRate;
}

bool TScriptedServer::WaitForData(size_t count, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (Data().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last look, for bytes that came during the final sleep.
    return Data().size() >= count;
}

void TScriptedServer::Serve() {
    char buffer[4096];
    while (!FStop) {
        pollfd entry{FServer, POLLIN, 0};
        // The short wait lets a stop be noticed within about 10 ms when the client is silent.
        if (poll(&entry, 1, 10) <= 0) continue;
        const ssize_t got = recv(FServer, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) {
            if (got == 0) return;  // the client closed
            continue;
        }
        std::lock_guard<std::mutex> hold(FLock);
        for (ssize_t i = 0; i < got; ++i) Take(static_cast<uint8_t>(buffer[i]));
    }
}

// The state outlives the call, so a command split between two reads is still understood. The bytes
// a, 255, 255, b add four bytes to the wire record but three to the data: a, 255, b.
void TScriptedServer::Take(uint8_t byte) {
    FWire.push_back(Byte(byte));
    switch (FState) {
        case TState::Data:
            if (byte == Telnet::IAC)
                FState = TState::Command;
            else
                FData.push_back(Byte(byte));
            break;
        case TState::Command:
            FState = TState::Data;
            if (byte == Telnet::IAC) {
                FData.push_back(Byte(byte));
            } else if (byte >= Telnet::WILL) {
                // WILL, WONT, DO and DONT are 251 to 254, and 255 was handled above; the option is
                // the next byte.
                FVerb = byte;
                FState = TState::Option;
            } else if (byte == Telnet::SB) {
                FSub.clear();
                FState = TState::Sub;
            }
            break;
        case TState::Option:
            FState = TState::Data;
            Option(FVerb, byte);
            break;
        case TState::Sub:
            if (byte == Telnet::IAC)
                FState = TState::SubCommand;
            else
                FSub.push_back(Byte(byte));
            break;
        case TState::SubCommand:
            if (byte == Telnet::IAC) {
                FSub.push_back(Byte(byte));
                FState = TState::Sub;
            } else {
                FState = TState::Data;
                // After a 255, any byte but SE or another 255 discards the collected setting.
                if (byte == Telnet::SE) Control(FSub);
            }
            break;
    }
}

void TScriptedServer::Option(uint8_t verb, uint8_t option) {
    if (!FPolicy.Negotiates || (verb != Telnet::WILL && verb != Telnet::DO)) return;
    // WILL and DO are tracked apart, since each direction of an option is agreed separately.
    bool& answered = FAnswered[verb == Telnet::DO ? 1 : 0][option];
    if (answered) return;  // answered once: no loops
    answered = true;
    const bool takes = option == Telnet::OptionBinary || (option == Telnet::OptionComPort && FPolicy.TakesControl);
    if (verb == Telnet::WILL) Reply({Byte(Telnet::IAC), Byte(takes ? Telnet::DO : Telnet::DONT), Byte(option)});
    if (verb == Telnet::DO) Reply({Byte(Telnet::IAC), Byte(takes ? Telnet::WILL : Telnet::WONT), Byte(option)});
}

// Settings as a server with a real line handles them: a value of 0 asks, any other sets (or is
// kept from when the line cannot take it), and the answer is the value in force.
void TScriptedServer::Control(const std::string& sub) {
    if (sub.size() < 2 || static_cast<uint8_t>(sub[0]) != Telnet::OptionComPort) return;
    const auto command = static_cast<uint8_t>(sub[1]);
    const std::string value = sub.substr(2);
    // Recorded before the value is checked, so questions and unanswered requests are counted too.
    FRequests.push_back({command, value});
    const uint8_t answer = command + ComPortCommand::ServerCode;
    const uint8_t first = value.empty() ? 0 : static_cast<uint8_t>(value[0]);
    switch (command) {
        case ComPortCommand::SetBaudRate: {
            if (value.size() != 4) return;
            uint32_t rate = 0;
            for (const char c : value) rate = rate << 8 | static_cast<uint8_t>(c);
            // Without a TakesRate rule, every rate but 0 is taken. If 400000 is refused at 115200,
            // the answer below reports 115200.
            if (rate != 0 && (!FPolicy.TakesRate || FPolicy.TakesRate(rate))) {
                FRate = rate;
                FRatesTaken.push_back(rate);
            }
            if (FPolicy.Reports) Reply(Subnegotiation(answer, BigEndian(FRate)));
            break;
        }
        case ComPortCommand::SetDataSize:
            if (first != 0) FDataSize = first;
            if (FPolicy.Reports) Reply(Subnegotiation(answer, std::string(1, Byte(FDataSize))));
            break;
        case ComPortCommand::SetParity:
            if (first != 0) FParity = first;
            if (FPolicy.Reports) Reply(Subnegotiation(answer, std::string(1, Byte(FParity))));
            break;
        case ComPortCommand::SetStopSize:
            if (first != 0) FStopSize = first;
            if (FPolicy.Reports) Reply(Subnegotiation(answer, std::string(1, Byte(FStopSize))));
            break;
        default: break;  // control lines go unanswered, as ser2net leaves them on a pseudo-terminal
    }
}
