// The network port against a scripted device server on a socket pair: Telnet escaping both ways,
// server commands among the data, line settings taken, refused, ignored or unanswered, flow
// control, the drain, and the end of the connection.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Comport/CommNotice.h"
#include "Comport/net/NetworkPort.h"
#include "Comport/net/TelnetCodes.h"
#include "Comport/net/TelnetSession.h"
#include "tests/network/ScriptedServer.h"
#include "tests/network/TelnetBytes.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Short limits: a server that does not answer is found out in a fifth of a second.
constexpr TNetworkLimits QuickLimits = {1000, 200};
// How late an operation may end on a busy machine.
constexpr int64_t LateMarginMs = 500;

int64_t MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

DCB Line(uint32_t baudRate, uint8_t byteSize = 8, uint8_t parity = NOPARITY, uint8_t stopBits = ONESTOPBIT) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = baudRate;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    return dcb;
}

struct TPortCloser {
    void operator()(TNetworkPort* port) const { delete port; }
};
using TPort = std::unique_ptr<TNetworkPort, TPortCloser>;

class NetworkPortTest : public ::testing::Test {
protected:
    TPort Open(TNetworkKind kind = TNetworkKind::ComPortControl) {
        TPort port(TNetworkPort::Attach(Server->ClientEnd(), kind, QuickLimits));
        if (port) {
            const COMMTIMEOUTS waitForData = {0, 0, 2000, 0, 0};
            port->SetTimeouts(&waitForData);
        }
        return port;
    }
    void StartServer(TServerPolicy policy = {}) { Server = std::make_unique<TScriptedServer>(std::move(policy)); }

    // Reads until `count` bytes came or the read limit passed.
    static std::string ReadSome(TNetworkPort& port, uint32_t count) {
        std::string data(count, '\0');
        uint32_t received = 0;
        EXPECT_TRUE(port.Read(data.data(), count, &received));
        data.resize(received);
        return data;
    }

    std::unique_ptr<TScriptedServer> Server = std::make_unique<TScriptedServer>();
};

TEST_F(NetworkPortTest, OpeningAgreesBinaryAndControlAndReadsTheServerLine) {
    TPort port = Open();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->Notices(), 0u);
    DCB dcb = Line(0);
    ASSERT_TRUE(port->GetState(&dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    // The four questions: rate, data size, parity, stop size, each with the value 0.
    const std::vector<TControlRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Command, ComPortCommand::SetBaudRate);
    EXPECT_EQ(requests[0].Value, std::string(4, '\0'));
}

TEST_F(NetworkPortTest, ByteTwoFiftyFiveIsDoubledOnTheWayOutAndUndoubledOnTheWayIn) {
    TPort port = Open();
    ASSERT_TRUE(port);
    const std::string data = Bytes({'a', 255, 'b', 255, 255, '\r', '\n'});
    uint32_t sent = 0;
    ASSERT_TRUE(port->Write(data.data(), static_cast<uint32_t>(data.size()), &sent));
    EXPECT_EQ(sent, data.size());
    ASSERT_TRUE(Server->WaitForData(data.size(), 2s));
    EXPECT_EQ(Server->Data(), data);
    EXPECT_NE(Server->Wire().find(Bytes({'a', 255, 255, 'b', 255, 255, 255, 255, '\r', '\n'})), std::string::npos);

    Server->Send(Bytes({'x', 255, 255, 'y', 255, 255, 255, 255}));
    EXPECT_EQ(ReadSome(*port, 5), Bytes({'x', 255, 'y', 255, 255}));
}

// Whatever the server says among the data, only the data reaches the reader, and what it asks is
// answered.
TEST_F(NetworkPortTest, ServerCommandsAmongTheDataNeverReachTheReader) {
    TPort port = Open();
    ASSERT_TRUE(port);
    Server->Send("+KAV" + Bytes({255, 241}) + "RIN" + Report(ComPortCommand::NotifyModemState, Bytes({0x30})) + " BO" +
                 Bytes({255, 253, 1}) + "OT" + Bytes({255, 246}) + Bytes({255, 250, 44, 100, 255, 240}) + " 3.1" +
                 Report(ComPortCommand::NotifyLineState, Bytes({0x60})) + "\r\n");
    EXPECT_EQ(ReadSome(*port, 18), "+KAVRIN BOOT 3.1\r\n");
    // Echo refused; our signature given when asked.
    std::this_thread::sleep_for(50ms);
    const std::string wire = Server->Wire();
    EXPECT_NE(wire.find(Bytes({255, 252, 1})), std::string::npos) << ::testing::PrintToString(wire);
    EXPECT_NE(wire.find(std::string(TTelnetSession::Signature)), std::string::npos);
}

TEST_F(NetworkPortTest, RatesTheServerTakesAreConfirmedAndOthersRefusedWithTheOldRateBack) {
    TServerPolicy policy;
    policy.TakesRate = [](uint32_t rate) { return rate != 400000; };
    StartServer(policy);
    TPort port = Open();
    ASSERT_TRUE(port);
    DCB dcb = Line(0);
    ASSERT_TRUE(port->GetState(&dcb));

    for (const uint32_t rate : {4800u, 9600u, 115200u}) {
        const DCB wanted = Line(rate);
        EXPECT_TRUE(port->SetState(&wanted)) << rate;
    }
    const DCB refused = Line(400000);
    EXPECT_FALSE(port->SetState(&refused));
    EXPECT_EQ(NetSocket::LastError(), NetSocket::ErrorRefusedSetting());
    ASSERT_TRUE(port->GetState(&dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(Server->Rate(), 115200u);
    EXPECT_EQ(Server->RatesTaken(), (std::vector<uint32_t>{4800, 9600, 115200}));
    EXPECT_EQ(port->Notices(), 0u);

    // Framing the server keeps as it was is refused as well; a setting no line has never leaves us.
    const size_t asked = Server->Requests().size();
    const DCB badSize = Line(115200, 9);
    EXPECT_FALSE(port->SetState(&badSize));
    EXPECT_EQ(Server->Requests().size(), asked);
}

// A server that answers with another value than it was given has ignored the setting.
TEST_F(NetworkPortTest, AServerThatIgnoresARateIsFoundOutByItsReport) {
    TServerPolicy policy;
    policy.TakesRate = [](uint32_t) { return false; };
    StartServer(policy);
    TPort port = Open();
    ASSERT_TRUE(port);
    const DCB wanted = Line(4800);
    EXPECT_FALSE(port->SetState(&wanted));
    EXPECT_EQ(Server->Rate(), 9600u);
}

// No answers at all: the first setting waits its limit once, the user is told, and the rest go
// on without waiting.
TEST_F(NetworkPortTest, AServerThatDoesNotReportIsNoticedOnceAndNotWaitedForAgain) {
    TServerPolicy policy;
    policy.Reports = false;
    StartServer(policy);
    TPort port = Open();
    ASSERT_TRUE(port);
    DCB dcb = Line(0);
    auto start = TClock::now();
    ASSERT_TRUE(port->GetState(&dcb));
    EXPECT_GE(MillisecondsSince(start), QuickLimits.AnswerMs);
    EXPECT_EQ(port->Notices(), CommNotice::SettingsUnconfirmed);

    start = TClock::now();
    for (const uint32_t rate : {4800u, 9600u, 115200u, 400000u}) {
        const DCB wanted = Line(rate);
        EXPECT_TRUE(port->SetState(&wanted));
    }
    EXPECT_LT(MillisecondsSince(start), QuickLimits.AnswerMs);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Server->RatesTaken(), (std::vector<uint32_t>{4800, 9600, 115200, 400000}));
    ASSERT_TRUE(port->GetState(&dcb));
    EXPECT_EQ(dcb.BaudRate, 400000u);
}

TEST_F(NetworkPortTest, AServerWithoutControlCarriesDataAtItsOwnSettings) {
    TServerPolicy policy;
    policy.TakesControl = false;
    StartServer(policy);
    TPort port = Open();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->Notices(), CommNotice::ControlRefused);
    const DCB wanted = Line(4800);
    EXPECT_TRUE(port->SetState(&wanted));
    EXPECT_TRUE(Server->Requests().empty());
    uint32_t sent = 0;
    ASSERT_TRUE(port->Write("\r", 1, &sent));
    ASSERT_TRUE(Server->WaitForData(1, 2s));
}

// Plain TCP: no Telnet at all, every byte as it is both ways.
TEST_F(NetworkPortTest, PlainTcpPassesEveryByteAsItIs) {
    TServerPolicy policy;
    policy.Negotiates = false;
    StartServer(policy);
    TPort port = Open(TNetworkKind::RawTcp);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->Notices(), CommNotice::RawConnection);
    const DCB wanted = Line(400000);
    EXPECT_TRUE(port->SetState(&wanted));
    const std::string data = Bytes({255, 251, 44, '\r'});
    uint32_t sent = 0;
    ASSERT_TRUE(port->Write(data.data(), 4, &sent));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Server->Wire(), data);

    Server->Send(Bytes({255, 255, 250, 'z'}));
    EXPECT_EQ(ReadSome(*port, 4), Bytes({255, 255, 250, 'z'}));
}

// The drain returns once the server has answered a question sent after the data, and after the
// line's own time for the bytes: 96 bytes of 10 bits at 9600 baud take 100 ms.
TEST_F(NetworkPortTest, DrainWaitsForTheServerAndTheLine) {
    TPort port = Open();
    ASSERT_TRUE(port);
    DCB dcb = Line(0);
    ASSERT_TRUE(port->GetState(&dcb));
    const std::string data(96, 'R');
    uint32_t sent = 0;
    ASSERT_TRUE(port->Write(data.data(), 96, &sent));
    const size_t asked = Server->Requests().size();
    const auto start = TClock::now();
    ASSERT_TRUE(port->Drain());
    EXPECT_GE(MillisecondsSince(start), 100);
    const std::vector<TControlRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().Command, ComPortCommand::SetBaudRate);
    EXPECT_EQ(Server->Data(), data) << "the data reached the server before the question";
}

// The server may hold our output back; a write under a limit then ends at it with nothing sent,
// and goes through once the server resumes.
TEST_F(NetworkPortTest, FlowControlHoldsWritesUntilTheServerResumes) {
    TPort port = Open();
    ASSERT_TRUE(port);
    Server->Send(Report(ComPortCommand::FlowControlSuspend, ""));
    EXPECT_EQ(ReadSome(*port, 1), "") << "the read takes in the server's request";
    const COMMTIMEOUTS limited = {0, 0, 10, 0, 100};
    port->SetTimeouts(&limited);
    uint32_t sent = 99;
    const auto start = TClock::now();
    ASSERT_TRUE(port->Write("held", 4, &sent));
    EXPECT_EQ(sent, 0u);
    EXPECT_GE(MillisecondsSince(start), 100);
    EXPECT_EQ(Server->Data(), "");

    std::thread resume([this] {
        std::this_thread::sleep_for(100ms);
        Server->Send(Report(ComPortCommand::FlowControlResume, ""));
    });
    const COMMTIMEOUTS unlimited = {0, 0, 10, 0, 0};
    port->SetTimeouts(&unlimited);
    ASSERT_TRUE(port->Write("free", 4, &sent));
    resume.join();
    EXPECT_EQ(sent, 4u);
    ASSERT_TRUE(Server->WaitForData(4, 2s));
    EXPECT_EQ(Server->Data(), "free");
}

// The end of the connection is a failure, never silence: what came before it is read first.
TEST_F(NetworkPortTest, AClosedConnectionFailsReadsAndWritesAfterTheLastData) {
    TPort port = Open();
    ASSERT_TRUE(port);
    Server->Send("+OK\r\n");
    Server->Close();
    EXPECT_EQ(ReadSome(*port, 5), "+OK\r\n");
    char byte = 0;
    uint32_t received = 0;
    const auto start = TClock::now();
    EXPECT_FALSE(port->Read(&byte, 1, &received));
    EXPECT_LT(MillisecondsSince(start), LateMarginMs) << "noticed at once, not after the read limit";
    EXPECT_EQ(NetSocket::LastError(), NetSocket::ErrorConnectionClosed());
    uint32_t sent = 0;
    EXPECT_FALSE(port->Write("C\r\n", 3, &sent));
    EXPECT_FALSE(port->Drain());
    EXPECT_TRUE(port->Close());
}

TEST_F(NetworkPortTest, AServerThatClosesDuringTheNegotiationIsNoPort) {
    TServerPolicy policy;
    policy.Negotiates = false;
    StartServer(policy);
    Server->Close();
    EXPECT_EQ(TNetworkPort::Attach(Server->ClientEnd(), TNetworkKind::ComPortControl, QuickLimits), nullptr);
    // Closed as the requests went out, or as the answers were awaited.
    const uint32_t error = NetSocket::LastError();
    EXPECT_TRUE(error == NetSocket::ErrorConnectionClosed() || error == EPIPE) << error;
}

// A server that never answers the negotiation still carries data; the user hears that the rates
// cannot be set.
TEST_F(NetworkPortTest, AServerThatNeverNegotiatesIsTakenWithoutControl) {
    TServerPolicy policy;
    policy.Negotiates = false;
    StartServer(policy);
    const auto start = TClock::now();
    TPort port = Open();
    ASSERT_TRUE(port);
    EXPECT_GE(MillisecondsSince(start), QuickLimits.AnswerMs);
    EXPECT_EQ(port->Notices(), CommNotice::ControlRefused);
}

}  // namespace
