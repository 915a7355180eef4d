// A device server of the tests' own at the far end of a socket pair: it answers negotiation and
// line settings as its policy says, takes the client's bytes apart on its own (independently of
// the code under test), and sends whatever a test scripts, commands and data mixed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Comport/net/NetSocket.h"

struct TServerPolicy {
    bool Negotiates = true;                   // answers the client's option requests at all
    bool TakesControl = true;                 // agrees to serial-port control
    bool Reports = true;                      // answers every setting with the value in force
    std::function<bool(uint32_t)> TakesRate;  // null: every rate; others keep the rate in force
};

// One request of serial-port control as the server received it.
struct TControlRequest {
    uint8_t Command;
    std::string Value;
};

class TScriptedServer {
public:
    explicit TScriptedServer(TServerPolicy policy = {});
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    // The client's end, for TNetworkPort::Attach, which takes it over.
    NetSocket::TSocket ClientEnd() const { return FClient; }

    // Bytes to the client exactly as given (commands and data mixed).
    void Send(const std::string& bytes);
    // Ends the connection from the server's side.
    void Close();

    // What the client sent, as the server understood it.
    std::string Data() const;  // the receiver's bytes, escapes undone
    std::string Wire() const;  // everything, as it came over the connection
    std::vector<TControlRequest> Requests() const;
    std::vector<uint32_t> RatesTaken() const;
    uint32_t Rate() const;
    // Waits until the client has sent this many data bytes.
    bool WaitForData(size_t count, std::chrono::milliseconds limit) const;

private:
    enum class TState { Data, Command, Option, Sub, SubCommand };
    void Serve();
    void Take(uint8_t byte);
    void Option(uint8_t verb, uint8_t option);
    void Control(const std::string& sub);
    void Reply(const std::string& bytes);  // from the serving thread, under FLock

    TServerPolicy FPolicy;
    int FServer = -1;
    NetSocket::TSocket FClient = NetSocket::NoSocket;
    std::atomic<bool> FStop{false};
    std::thread FThread;

    mutable std::mutex FLock;
    TState FState = TState::Data;
    uint8_t FVerb = 0;
    std::string FSub;
    std::string FData;
    std::string FWire;
    std::vector<TControlRequest> FRequests;
    std::vector<uint32_t> FRatesTaken;
    uint32_t FRate = 9600;
    uint8_t FDataSize = 8;
    uint8_t FParity = 1;
    uint8_t FStopSize = 1;
    bool FAnswered[2][256] = {};  // [0] the client's WILL, [1] its DO
};
