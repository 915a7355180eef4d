#include "Comport/net/NetworkPort.h"

#include <thread>
#include <vector>

#include "Comport/CommNotice.h"
#include "Comport/net/TelnetCodes.h"

namespace {

using CommDeadline::TClock;

constexpr size_t ReceiveChunk = 4096;

// The option's parity and stop-bit codes for the line-settings record's, and back.
uint8_t OptionParity(uint8_t parity) { return static_cast<uint8_t>(parity + 1); }
uint8_t OptionStopSize(uint8_t stopBits) {
    switch (stopBits) {
        case ONE5STOPBITS: return ComPortCommand::StopOneAndHalf;
        case TWOSTOPBITS: return ComPortCommand::StopTwo;
        default: return ComPortCommand::StopOne;
    }
}
bool ParityFromOption(uint8_t code, uint8_t* parity) {
    if (code < ComPortCommand::ParityNone || code > ComPortCommand::ParitySpace) return false;
    *parity = static_cast<uint8_t>(code - 1);
    return true;
}
bool StopBitsFromOption(uint8_t code, uint8_t* stopBits) {
    switch (code) {
        case ComPortCommand::StopOne: *stopBits = ONESTOPBIT; return true;
        case ComPortCommand::StopTwo: *stopBits = TWOSTOPBITS; return true;
        case ComPortCommand::StopOneAndHalf: *stopBits = ONE5STOPBITS; return true;
        default: return false;
    }
}

// The settings any serial line could take; a server is not even asked for others.
bool Plausible(uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
    return baudRate != 0 && byteSize >= 5 && byteSize <= 8 && parity <= SPACEPARITY && stopBits <= TWOSTOPBITS;
}

}  // namespace

TNetworkPort::TNetworkPort(NetSocket::TSocket socket, TNetworkKind kind, const TNetworkLimits& limits)
    : FSocket(socket), FKind(kind), FLimits(limits) {}

TNetworkPort::~TNetworkPort() { Close(); }

TNetworkPort* TNetworkPort::Connect(const TNetworkAddress& address, const TNetworkLimits& limits) {
    const NetSocket::TSocket socket = NetSocket::Connect(address.Host, address.Port, limits.ConnectMs);
    if (socket == NetSocket::NoSocket) return nullptr;
    return Attach(socket, address.Kind, limits);
}

TNetworkPort* TNetworkPort::Attach(NetSocket::TSocket socket, TNetworkKind kind, const TNetworkLimits& limits) {
    auto* port = new TNetworkPort(socket, kind, limits);
    if (!NetSocket::SetNonBlocking(socket) || !port->Negotiate()) {
        const uint32_t error = NetSocket::LastError();
        delete port;
        NetSocket::RecordError(error);
        return nullptr;
    }
    return port;
}

// Binary data both ways and serial-port control. A server that refuses the control, or does not
// answer at all, still carries the data: the line then keeps its own settings.
bool TNetworkPort::Negotiate() {
    if (FKind == TNetworkKind::RawTcp) {
        FNotices |= CommNotice::RawConnection;
        return true;
    }
    const TDeadline deadline = CommDeadline::After(TClock::now(), FLimits.AnswerMs);
    if (!SendCommand(FSession.Requests(true), deadline)) return false;
    while (!FSession.Settled()) {
        if (!SendOwed(deadline)) return false;
        bool passed = false;
        if (!Pump(deadline, false, &passed)) return false;
        if (FPeerClosed) return FailClosed();
        if (passed) break;
    }
    if (!SendOwed(deadline)) return false;
    if (!FSession.ComPortAgreed()) FNotices |= CommNotice::ControlRefused;
    return true;
}

bool TNetworkPort::GetState(DCB* dcb) {
    if (FPeerClosed) return FailClosed();
    if (Controlled() && !FLineKnown && FReports != TReports::No && !QueryLine()) return false;
    const uint32_t length = dcb->DCBlength;
    *dcb = DCB{};
    dcb->DCBlength = length;
    dcb->BaudRate = FInForce.BaudRate;
    dcb->ByteSize = FInForce.ByteSize;
    dcb->Parity = FInForce.Parity;
    dcb->StopBits = FInForce.StopBits;
    dcb->fBinary = 1;  // every byte passes
    return true;
}

// Asks the server for the four settings in force.
bool TNetworkPort::QueryLine() {
    const TServerLine before = FSession.Line();
    const std::string ask = FSession.ComPortRequest(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(0)) +
                            FSession.ComPortRequest(ComPortCommand::SetDataSize, std::string(1, '\0')) +
                            FSession.ComPortRequest(ComPortCommand::SetParity, std::string(1, '\0')) +
                            FSession.ComPortRequest(ComPortCommand::SetStopSize, std::string(1, '\0'));
    if (!SendCommand(ask, CommDeadline::After(TClock::now(), FLimits.AnswerMs))) return false;
    const bool all[4] = {true, true, true, true};
    bool complete = false;
    if (!AwaitReports(before, all, &complete)) return false;
    if (!complete) {
        FReports = TReports::No;
        FNotices |= CommNotice::SettingsUnconfirmed;
        return true;
    }
    FReports = TReports::Yes;
    const TServerLine& line = FSession.Line();
    if (line.BaudRate != 0) FInForce.BaudRate = line.BaudRate;
    if (line.DataSize >= 5 && line.DataSize <= 8) FInForce.ByteSize = line.DataSize;
    ParityFromOption(line.Parity, &FInForce.Parity);
    StopBitsFromOption(line.StopSize, &FInForce.StopBits);
    FLineKnown = true;
    return true;
}

bool TNetworkPort::SetState(const DCB* dcb) {
    const TLine wanted{dcb->BaudRate, dcb->ByteSize, dcb->Parity, dcb->StopBits};
    if (!Plausible(wanted.BaudRate, wanted.ByteSize, wanted.Parity, wanted.StopBits))
        return Fail(NetSocket::ErrorRefusedSetting());
    if (FPeerClosed) return FailClosed();
    if (!Controlled()) {
        FInForce = wanted;  // only remembered: the server's line keeps its own settings
        return true;
    }
    bool confirmed = false;
    TLine reported;
    if (!RequestLine(wanted, FInForce, &confirmed, &reported)) return false;
    if (!confirmed || (reported.BaudRate == wanted.BaudRate && reported.ByteSize == wanted.ByteSize &&
                       reported.Parity == wanted.Parity && reported.StopBits == wanted.StopBits)) {
        FInForce = wanted;
        FLineKnown = true;
        return true;
    }
    // The server kept something else: refused, as a local device refuses, with the settings in
    // force before put back on its line.
    TLine restored;
    if (!RequestLine(FInForce, reported, &confirmed, &restored)) return false;
    return Fail(NetSocket::ErrorRefusedSetting());
}

// Sends the settings of `wanted` that differ from `from` (all of them while the line is not yet
// known) and, while the server reports, waits for its answers: *reported holds what it reported
// for each setting sent, and `from` for the others. *confirmed is false when it did not answer.
bool TNetworkPort::RequestLine(const TLine& wanted, const TLine& from, bool* confirmed, TLine* reported) {
    const bool send[4] = {!FLineKnown || wanted.BaudRate != from.BaudRate,
                          !FLineKnown || wanted.ByteSize != from.ByteSize, !FLineKnown || wanted.Parity != from.Parity,
                          !FLineKnown || wanted.StopBits != from.StopBits};
    *reported = from;
    *confirmed = true;
    std::string requests;
    if (send[0])
        requests += FSession.ComPortRequest(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(wanted.BaudRate));
    if (send[1])
        requests +=
            FSession.ComPortRequest(ComPortCommand::SetDataSize, std::string(1, static_cast<char>(wanted.ByteSize)));
    if (send[2])
        requests += FSession.ComPortRequest(ComPortCommand::SetParity,
                                            std::string(1, static_cast<char>(OptionParity(wanted.Parity))));
    if (send[3])
        requests += FSession.ComPortRequest(ComPortCommand::SetStopSize,
                                            std::string(1, static_cast<char>(OptionStopSize(wanted.StopBits))));
    if (requests.empty()) return true;

    const TServerLine before = FSession.Line();
    if (!SendCommand(requests, CommDeadline::After(TClock::now(), FLimits.AnswerMs))) return false;

    bool complete = false;
    if (FReports != TReports::No && !AwaitReports(before, send, &complete)) return false;
    if (!complete) {
        // Settings go on unconfirmed; the caller's user hears of it once.
        FReports = TReports::No;
        FNotices |= CommNotice::SettingsUnconfirmed;
        *confirmed = false;
        *reported = wanted;
        return true;
    }
    FReports = TReports::Yes;
    const TServerLine& line = FSession.Line();
    if (send[0]) reported->BaudRate = line.BaudRate;
    if (send[1]) reported->ByteSize = line.DataSize;
    if (send[2] && !ParityFromOption(line.Parity, &reported->Parity)) reported->Parity = 0xFF;
    if (send[3] && !StopBitsFromOption(line.StopSize, &reported->StopBits)) reported->StopBits = 0xFF;
    return true;
}

// Waits until the server has reported each setting asked for since `before`.
bool TNetworkPort::AwaitReports(const TServerLine& before, const bool fields[4], bool* complete) {
    auto arrived = [&] {
        const TServerLine& line = FSession.Line();
        return (!fields[0] || line.BaudRateReports != before.BaudRateReports) &&
               (!fields[1] || line.DataSizeReports != before.DataSizeReports) &&
               (!fields[2] || line.ParityReports != before.ParityReports) &&
               (!fields[3] || line.StopSizeReports != before.StopSizeReports);
    };
    const TDeadline deadline = CommDeadline::After(TClock::now(), FLimits.AnswerMs);
    for (;;) {
        if (arrived()) {
            *complete = true;
            return true;
        }
        if (FPeerClosed) return FailClosed();
        if (!SendOwed(deadline)) return false;
        bool passed = false;
        if (!Pump(deadline, false, &passed)) return false;
        if (passed) {
            *complete = arrived();
            return true;
        }
    }
}

bool TNetworkPort::SetupQueues(uint32_t receiveBytes, uint32_t transmitBytes) {
    return NetSocket::SetQueueSizes(FSocket, receiveBytes, transmitBytes);
}

bool TNetworkPort::SetTimeouts(const COMMTIMEOUTS* timeouts) {
    FTimeouts = *timeouts;
    return true;
}

uint32_t TNetworkPort::TakeQueued(uint8_t* buffer, uint32_t room) {
    const size_t waiting = FQueue.size() - FQueueStart;
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(waiting, room));
    FQueue.copy(reinterpret_cast<char*>(buffer), count, FQueueStart);
    FQueueStart += count;
    if (FQueueStart == FQueue.size()) {
        FQueue.clear();
        FQueueStart = 0;
    }
    return count;
}

bool TNetworkPort::Read(void* buffer, uint32_t count, uint32_t* received) {
    *received = 0;
    if (count == 0) return true;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const TDeadline total = CommDeadline::ReadTotal(FTimeouts, count, TClock::now());
    TDeadline interval;  // runs only once a byte of this read has arrived
    for (;;) {
        const uint32_t taken = TakeQueued(bytes + *received, count - *received);
        *received += taken;
        if (*received == count) return true;
        if (taken > 0 && FTimeouts.ReadIntervalTimeout != 0 && FTimeouts.ReadIntervalTimeout != CommDeadline::NoWait)
            interval = CommDeadline::After(TClock::now(), FTimeouts.ReadIntervalTimeout);
        // A connection that has ended is a failure, like a line that hung up: never mere silence.
        // What came before the end is handed over first.
        if (FPeerClosed) return *received > 0 ? true : FailClosed();
        const TDeadline limit = CommDeadline::Earlier(total, interval);
        if (!SendOwed(limit)) return false;
        bool passed = false;
        if (!Pump(limit, false, &passed)) return false;
        if (passed) {
            *received += TakeQueued(bytes + *received, count - *received);
            if (*received == 0 && FPeerClosed) return FailClosed();
            return true;
        }
    }
}

bool TNetworkPort::Write(const void* data, uint32_t count, uint32_t* sent) {
    *sent = 0;
    if (FPeerClosed) return FailClosed();
    const TDeadline deadline = CommDeadline::WriteTotal(FTimeouts, count, TClock::now());
    if (!SendOwed(deadline)) return false;
    if (!FOwed.empty()) return true;  // the limit passed before this write's first byte could go

    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string wire;
    std::vector<size_t> ends(count);  // where each byte's encoding ends on the wire
    wire.reserve(count + 8);
    for (uint32_t i = 0; i < count; ++i) {
        if (FKind == TNetworkKind::RawTcp)
            wire.push_back(static_cast<char>(bytes[i]));  // plain TCP: every byte as it is
        else
            FSession.EncodeData(bytes[i], wire);
        ends[i] = wire.size();
    }
    size_t done = 0;
    CommWriteWait::TPacer pacer(CommDeadline::Milliseconds(TClock::now()));
    if (!SendBytes(wire, deadline, &done, &pacer)) return false;
    // Cut short by the write limit, the whole bytes count as sent. A byte whose escape went out
    // only in part is finished before anything else, or the server would read a command.
    uint32_t whole = 0;
    while (whole < count && ends[whole] <= done) ++whole;
    if (whole < count && (whole == 0 ? 0 : ends[whole - 1]) < done) {
        FOwed.insert(0, wire, done, ends[whole] - done);
        ++whole;
    }
    *sent = whole;
    FBytesSinceDrain += whole;
    return true;
}

// Returns once the server has passed everything on to its line and the line has had the time to
// send it. The server handles what it receives in order, so its answer to a question sent after
// the data says that it has taken the data.
// What has come from the server and was not yet read; bytes still on their way arrive later.
bool TNetworkPort::DiscardInput() {
    FQueue.clear();
    FQueueStart = 0;
    return true;
}

bool TNetworkPort::Drain() {
    if (FPeerClosed) return FailClosed();
    const TDeadline deadline = CommDeadline::After(TClock::now(), FLimits.AnswerMs);
    if (!SendOwed(deadline)) return false;
    if (!FOwed.empty()) return Fail(NetSocket::ErrorTimedOut());
    if (Controlled() && FReports != TReports::No) {
        const TServerLine before = FSession.Line();
        const std::string ask = FSession.ComPortRequest(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(0));
        if (!SendCommand(ask, deadline)) return false;
        const bool baudRate[4] = {true, false, false, false};
        bool complete = false;
        if (!AwaitReports(before, baudRate, &complete)) return false;
        if (!complete) {
            FReports = TReports::No;
            FNotices |= CommNotice::SettingsUnconfirmed;
        }
    }
    if (Controlled() && FBytesSinceDrain > 0) {
        // The line's own time for the bytes: a start bit, the data bits, parity, the stop bits.
        const uint64_t bitsPerByte = 1u + FInForce.ByteSize + (FInForce.Parity != NOPARITY ? 1u : 0u) +
                                     (FInForce.StopBits == ONESTOPBIT ? 1u : 2u);
        const uint64_t micros = FBytesSinceDrain * bitsPerByte * 1000000u / FInForce.BaudRate;
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }
    FBytesSinceDrain = 0;
    return true;
}

bool TNetworkPort::Close() {
    if (FSocket == NetSocket::NoSocket) return true;
    // What the server sent and nobody read is taken first: closing over unread bytes would reset
    // the connection and could cost the last bytes we sent.
    if (!FPeerClosed) {
        SendOwed(TClock::now());
        ReceiveWaiting();
    }
    NetSocket::Close(FSocket);
    FSocket = NetSocket::NoSocket;
    return true;
}

bool TNetworkPort::ReceiveWaiting() {
    uint8_t chunk[ReceiveChunk];
    while (!FPeerClosed && FQueue.size() - FQueueStart < ReceiveQueueLimit) {
        size_t got = 0;
        switch (NetSocket::Receive(FSocket, chunk, sizeof chunk, &got)) {
            case NetSocket::TTransfer::Done:
                if (FQueueStart > 0 && FQueueStart >= FQueue.size() / 2) {
                    FQueue.erase(0, FQueueStart);
                    FQueueStart = 0;
                }
                if (FKind == TNetworkKind::RawTcp) {
                    FQueue.append(reinterpret_cast<const char*>(chunk), got);
                } else {
                    FSession.Receive(chunk, got, FQueue);
                    FOwed += FSession.TakeAnswers();
                }
                if (got < sizeof chunk) return AnswerAtOnce();
                break;
            case NetSocket::TTransfer::WouldBlock: return AnswerAtOnce();
            case NetSocket::TTransfer::Closed: FPeerClosed = true; return true;
            case NetSocket::TTransfer::Failed: return false;
        }
    }
    return AnswerAtOnce();
}

// The server's questions are answered as soon as they are read, unless a send is under way: an
// answer in the middle of it could split an escape.
bool TNetworkPort::AnswerAtOnce() { return FSending || SendOwed(TClock::now()); }

bool TNetworkPort::Pump(const TDeadline& deadline, bool wantWritable, bool* passed) {
    const bool room = FQueue.size() - FQueueStart < ReceiveQueueLimit;
    const int wanted = (room ? NetSocket::Readable : 0) | (wantWritable ? NetSocket::Writable : 0);
    const int ready = NetSocket::Wait(FSocket, wanted, CommDeadline::WaitMs(deadline, TClock::now()));
    if (ready < 0) return false;
    if ((ready & NetSocket::Readable) != 0 && !ReceiveWaiting()) return false;
    *passed = CommDeadline::Passed(deadline, TClock::now());
    return true;
}

bool TNetworkPort::SendBytes(const std::string& bytes, const TDeadline& deadline, size_t* done,
                             CommWriteWait::TPacer* pacer) {
    *done = 0;
    const bool outerSend = FSending;
    FSending = true;
    const bool ok = SendUnderWay(bytes, deadline, done, pacer);
    FSending = outerSend;
    return ok;
}

bool TNetworkPort::SendUnderWay(const std::string& bytes, const TDeadline& deadline, size_t* done,
                                CommWriteWait::TPacer* pacer) {
    while (*done < bytes.size()) {
        if (FPeerClosed) return FailClosed();
        // The server may ask us to hold back while its line catches up.
        const bool held = FSession.Line().OutputSuspended;
        if (!held) {
            size_t taken = 0;
            if (NetSocket::Send(FSocket, bytes.data() + *done, bytes.size() - *done, &taken) ==
                NetSocket::TTransfer::Failed)
                return false;
            *done += taken;
            if (*done == bytes.size()) {
                // After the wait that let the last bytes go, the hook may be due.
                if (pacer != nullptr) pacer->Pace(CommDeadline::Milliseconds(TClock::now()));
                return true;
            }
        }
        bool passed = false;
        if (pacer == nullptr) {
            if (!Pump(deadline, !held, &passed)) return false;
            if (passed) return true;
            continue;
        }
        const auto now = TClock::now();
        const TDeadline slice = CommDeadline::Earlier(
            deadline, CommDeadline::After(now, pacer->MsUntilDue(CommDeadline::Milliseconds(now))));
        if (!Pump(slice, !held, &passed)) return false;
        if (CommDeadline::Passed(deadline, TClock::now())) return true;
        if (!pacer->Pace(CommDeadline::Milliseconds(TClock::now()))) return true;
    }
    return true;
}

// Commands go whole, after what is owed; a server that does not take them in time has stopped.
bool TNetworkPort::SendCommand(const std::string& bytes, const TDeadline& deadline) {
    if (!SendOwed(deadline)) return false;
    size_t done = 0;
    if (!SendBytes(bytes, deadline, &done)) return false;
    return done == bytes.size() ? true : Fail(NetSocket::ErrorTimedOut());
}

bool TNetworkPort::SendOwed(const TDeadline& deadline) {
    if (FOwed.empty()) return true;
    std::string owed;
    owed.swap(FOwed);
    size_t done = 0;
    const bool ok = SendBytes(owed, deadline, &done);
    // Whatever became owed meanwhile goes after what was owed before.
    FOwed.insert(0, owed, done, std::string::npos);
    return ok;
}

bool TNetworkPort::Fail(uint32_t error) {
    NetSocket::RecordError(error);
    return false;
}

bool TNetworkPort::FailClosed() { return Fail(NetSocket::ErrorConnectionClosed()); }
