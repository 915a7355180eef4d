// A serial line reached through a device server on the network, with the port's contract kept:
// reads and writes under the time-out rules, line settings that the server's own line takes (or
// refuses), a drain that returns once the bytes have left the server's line, and a connection
// that ends as a failure, never as silence. Written once over NetSocket for every platform.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/CommDeadline.h"
#include "Comport/CommLine.h"
#include "Comport/CommTypes.h"
#include "Comport/CommWriteWait.h"
#include "Comport/net/NetSocket.h"
#include "Comport/net/NetworkAddress.h"
#include "Comport/net/TelnetSession.h"

// Connecting, and the server's answers to negotiation and to line settings: beyond these it is
// taken not to answer at all.
struct TNetworkLimits {
    uint32_t ConnectMs = 10000;
    uint32_t AnswerMs = 3000;
};

class TNetworkPort final : public TCommLine {
public:
    // What arrives while nobody reads waits here; beyond it the server is left to wait.
    static constexpr size_t ReceiveQueueLimit = 256 * 1024;

    // Connects and, with serial-port control, negotiates it; nullptr with the error recorded.
    static TNetworkPort* Connect(const TNetworkAddress& address, const TNetworkLimits& limits = {});
    // The same conversation over a connection made elsewhere (a test's socket pair).
    static TNetworkPort* Attach(NetSocket::TSocket socket, TNetworkKind kind, const TNetworkLimits& limits = {});

    ~TNetworkPort() override;
    TNetworkPort(const TNetworkPort&) = delete;
    TNetworkPort& operator=(const TNetworkPort&) = delete;

    // The line's operations; false with the error recorded in NetSocket.
    bool GetState(DCB* dcb) override;
    bool SetState(const DCB* dcb) override;
    bool SetupQueues(uint32_t receiveBytes, uint32_t transmitBytes) override;
    bool SetTimeouts(const COMMTIMEOUTS* timeouts) override;
    bool Read(void* buffer, uint32_t count, uint32_t* received) override;
    bool Write(const void* data, uint32_t count, uint32_t* sent) override;
    bool Drain() override;
    bool DiscardInput() override;
    bool Close() override;
    uint32_t Failure() const override { return NetSocket::LastError(); }
    uint32_t Notices() const override { return FNotices; }

private:
    using TDeadline = CommDeadline::TDeadline;
    struct TLine {
        uint32_t BaudRate = 9600;
        uint8_t ByteSize = 8;
        uint8_t Parity = NOPARITY;
        uint8_t StopBits = ONESTOPBIT;
    };
    enum class TReports { Unknown, Yes, No };

    TNetworkPort(NetSocket::TSocket socket, TNetworkKind kind, const TNetworkLimits& limits);

    bool Negotiate();
    bool Controlled() const { return FKind == TNetworkKind::ComPortControl && FSession.ComPortAgreed(); }
    bool QueryLine();
    bool RequestLine(const TLine& wanted, const TLine& from, bool* confirmed, TLine* reported);
    bool AwaitReports(const TServerLine& before, const bool fields[4], bool* complete);
    uint32_t TakeQueued(uint8_t* buffer, uint32_t room);

    // Moves what the server has sent into the session and the queue; false on failure.
    bool ReceiveWaiting();
    // Waits for the connection up to the deadline, taking in what arrives; false on failure.
    // *passed tells that the deadline has passed.
    bool Pump(const TDeadline& deadline, bool wantWritable, bool* passed);
    // Sends bytes in order; *done tells how many went before the deadline. False on failure. With a
    // pacer (the data of a write), a wait for the server runs the write-wait hook between slices
    // and ends, as at the deadline, when the hook asks the write to stop.
    bool SendBytes(const std::string& bytes, const TDeadline& deadline, size_t* done,
                   CommWriteWait::TPacer* pacer = nullptr);
    bool SendUnderWay(const std::string& bytes, const TDeadline& deadline, size_t* done, CommWriteWait::TPacer* pacer);
    bool AnswerAtOnce();
    bool SendCommand(const std::string& bytes, const TDeadline& deadline);
    // The answers and unfinished escapes owed to the server go before anything else.
    bool SendOwed(const TDeadline& deadline);
    bool Fail(uint32_t error);
    bool FailClosed();

    NetSocket::TSocket FSocket;
    TNetworkKind FKind;
    TNetworkLimits FLimits;
    TTelnetSession FSession;
    COMMTIMEOUTS FTimeouts{};
    std::string FQueue;  // the receiver's bytes not yet read, from FQueueStart on
    size_t FQueueStart = 0;
    std::string FOwed;
    bool FPeerClosed = false;
    bool FSending = false;  // a send is under way: what becomes owed meanwhile waits for its end
    TLine FInForce;
    bool FLineKnown = false;
    TReports FReports = TReports::Unknown;
    uint32_t FNotices = 0;
    uint64_t FBytesSinceDrain = 0;
};
