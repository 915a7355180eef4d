// The Telnet conversation on its own: what reaches the receiver's data, what the server is
// answered, and what the server's reports leave behind, for every way the bytes may be cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Comport/net/TelnetCodes.h"
#include "Comport/net/TelnetSession.h"
#include "tests/network/TelnetBytes.h"

namespace {

// Builds the three bytes IAC, verb, option. The braces choose the string's list-of-characters
// constructor, so an option byte of 0 is kept as a byte and does not end the text.
std::string Command(uint8_t verb, uint8_t option) { return {Iac, static_cast<char>(verb), static_cast<char>(option)}; }

// A session that has agreed to binary both ways and to serial-port control, as with ser2net.
TTelnetSession AgreedSession() {
    TTelnetSession session;
    // The requests go out before the answers come in. The session then takes the three commands
    // below as replies to what it asked, not as fresh offers it would have to answer.
    session.Requests(true);
    std::string data;
    const std::string answers = Command(Telnet::DO, Telnet::OptionBinary) +
                                Command(Telnet::WILL, Telnet::OptionBinary) +
                                Command(Telnet::DO, Telnet::OptionComPort);
    session.Receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), data);
    // Taking the answers empties the queue, so a test that starts from this session sees only the
    // answers its own bytes caused.
    session.TakeAnswers();
    return session;
}

// Feeds the stream in a single call and returns only what came out as receiver data. Parsing state
// stays in the session, so calling this twice with the two halves of a stream continues where the
// first half stopped.
std::string ReceiveAll(TTelnetSession& session, const std::string& stream) {
    std::string data;
    session.Receive(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), data);
    return data;
}

// Encodes byte by byte, as the session offers it. The result depends on what has been negotiated:
// 255 is doubled either way, but a CR gains a NUL only while binary is not agreed.
std::string Encoded(const TTelnetSession& session, const std::string& data) {
    std::string wire;
    for (const char byte : data) session.EncodeData(static_cast<uint8_t>(byte), wire);
    return wire;
}

TEST(TelnetSessionTest, RequestsBinaryBothWaysAndSerialPortControl) {
    TTelnetSession session;
    EXPECT_EQ(session.Requests(true), Command(Telnet::WILL, Telnet::OptionBinary) +
                                          Command(Telnet::DO, Telnet::OptionBinary) +
                                          Command(Telnet::WILL, Telnet::OptionComPort));
    // Asking is not enough: the session counts as settled only once its requests have been
    // answered.
    EXPECT_FALSE(session.Settled());
    EXPECT_TRUE(AgreedSession().Settled());
    EXPECT_TRUE(AgreedSession().ComPortAgreed());
}

// ser2net speaks first; what it already offered is agreed and not asked for again.
TEST(TelnetSessionTest, AServerThatSpeaksFirstIsAnsweredOnceAndNotAskedAgain) {
    TTelnetSession session;
    const std::string greeting =
        Command(Telnet::WILL, Telnet::OptionSuppressGoAhead) + Command(Telnet::DO, Telnet::OptionSuppressGoAhead) +
        Command(Telnet::WILL, Telnet::OptionEcho) + Command(Telnet::DONT, Telnet::OptionEcho) +
        Command(Telnet::DO, Telnet::OptionBinary) + Command(Telnet::WILL, Telnet::OptionBinary) +
        Command(Telnet::DO, Telnet::OptionComPort);
    EXPECT_EQ(ReceiveAll(session, greeting), "");
    EXPECT_EQ(session.TakeAnswers(),
              Command(Telnet::DO, Telnet::OptionSuppressGoAhead) +
                  Command(Telnet::WILL, Telnet::OptionSuppressGoAhead) + Command(Telnet::DONT, Telnet::OptionEcho) +
                  Command(Telnet::WILL, Telnet::OptionBinary) + Command(Telnet::DO, Telnet::OptionBinary) +
                  Command(Telnet::WILL, Telnet::OptionComPort));
    // The greeting has already brought all three options into force, so nothing is left to ask and
    // the session is settled without any request of its own.
    EXPECT_EQ(session.Requests(true), "");
    EXPECT_TRUE(session.Settled());
    EXPECT_TRUE(session.ComPortAgreed());

    // The same offers again change nothing and are not answered: no negotiation loop.
    ReceiveAll(session, greeting);
    // Echo was refused and never came into force, so each new WILL for it is refused again. The
    // other offers name a state that already holds, and answering those is what could make two
    // sides reply to each other forever.
    EXPECT_EQ(session.TakeAnswers(), Command(Telnet::DONT, Telnet::OptionEcho));
}

TEST(TelnetSessionTest, NegotiationAnswers) {
    struct TCase {
        const char* Name;
        uint8_t Verb;
        uint8_t Option;
        std::string Answer;
    };
    // WILL is answered with DO or DONT, and DO with WILL or WONT. A command that asks for the
    // state already in force, such as WONT for an option that is off, gets no answer at all.
    const std::vector<TCase> cases = {
        {"echo offered: refused", Telnet::WILL, Telnet::OptionEcho, Command(Telnet::DONT, Telnet::OptionEcho)},
        {"echo asked of us: refused", Telnet::DO, Telnet::OptionEcho, Command(Telnet::WONT, Telnet::OptionEcho)},
        {"unknown option asked of us", Telnet::DO, 24, Command(Telnet::WONT, 24)},
        {"unknown option offered", Telnet::WILL, 31, Command(Telnet::DONT, 31)},
        {"server's own serial-port control: not ours to take", Telnet::WILL, Telnet::OptionComPort,
         Command(Telnet::DONT, Telnet::OptionComPort)},
        {"an option that is off, switched off", Telnet::WONT, Telnet::OptionBinary, ""},
        {"binary asked of us", Telnet::DO, Telnet::OptionBinary, Command(Telnet::WILL, Telnet::OptionBinary)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh session for each case has requested nothing, so every command here is the
        // server's own initiative and not a reply.
        TTelnetSession session;
        EXPECT_EQ(ReceiveAll(session, Command(c.Verb, c.Option)), "");
        EXPECT_EQ(session.TakeAnswers(), c.Answer);
    }
}

TEST(TelnetSessionTest, AServerThatRefusesControlSettlesWithoutIt) {
    TTelnetSession session;
    session.Requests(true);
    ReceiveAll(session, Command(Telnet::DONT, Telnet::OptionComPort) + Command(Telnet::WILL, Telnet::OptionBinary) +
                            Command(Telnet::DO, Telnet::OptionBinary));
    EXPECT_EQ(session.TakeAnswers(), "");  // answers to our own requests are not answered again
    // Settled means that each request has its answer, whether yes or no. Whether control may be
    // used is told by ComPortAgreed alone.
    EXPECT_TRUE(session.Settled());
    EXPECT_FALSE(session.ComPortAgreed());
}

TEST(TelnetSessionTest, AnAgreedOptionSwitchedOffIsConfirmed) {
    TTelnetSession session = AgreedSession();
    ReceiveAll(session, Command(Telnet::WONT, Telnet::OptionBinary) + Command(Telnet::DONT, Telnet::OptionBinary));
    // The two directions are separate and are confirmed separately: the server's WONT is met with
    // DONT, and its DONT with WONT, in the order they came.
    EXPECT_EQ(session.TakeAnswers(),
              Command(Telnet::DONT, Telnet::OptionBinary) + Command(Telnet::WONT, Telnet::OptionBinary));
    EXPECT_EQ(session.Theirs(Telnet::OptionBinary), TTelnetSession::TOption::Off);
}

TEST(TelnetSessionTest, DoubledEscapeIsOneDataByteBothWays) {
    TTelnetSession session = AgreedSession();
    // Escapes are undone in pairs from the left, so the four 255s at the end are two data bytes
    // and not one.
    EXPECT_EQ(ReceiveAll(session, Bytes({'a', 255, 255, 'b', 255, 255, 255, 255})), Bytes({'a', 255, 'b', 255, 255}));
    EXPECT_EQ(Encoded(session, Bytes({255, 'x', 255, 255})), Bytes({255, 255, 'x', 255, 255, 255, 255}));
    EXPECT_EQ(Encoded(session, "\r\n\rRESET\r"), "\r\n\rRESET\r") << "binary: CR goes as it is";
}

// Before binary is agreed a lone CR travels as CR NUL, in both directions.
TEST(TelnetSessionTest, WithoutBinaryCarriageReturnTravelsWithNul) {
    TTelnetSession session;
    // The encoder gets one byte at a time and cannot look ahead, so the NUL follows every CR, even
    // the last one: 7 characters become 9 bytes.
    EXPECT_EQ(Encoded(session, "\rRESET\r"), Bytes({'\r', 0, 'R', 'E', 'S', 'E', 'T', '\r', 0}));
    // Only a NUL directly after a CR is dropped. The one after 'x' is data and stays, and CR LF
    // passes through as both bytes.
    EXPECT_EQ(ReceiveAll(session, Bytes({'+', '\r', 0, 'x', 0, '\r', '\n'})), Bytes({'+', '\r', 'x', 0, '\r', '\n'}));

    // With binary agreed the same pair is two data bytes; dropping the NUL here would lose a byte
    // the receiver really sent.
    TTelnetSession binary = AgreedSession();
    EXPECT_EQ(ReceiveAll(binary, Bytes({'\r', 0})), Bytes({'\r', 0}));
}

TEST(TelnetSessionTest, ReportsOfTheServerLine) {
    TTelnetSession session = AgreedSession();
    // The rate travels as four bytes, highest first: 115200 is 0x0001C200, sent as 0, 1, 194, 0.
    // The other values are single bytes.
    const std::string stream = Report(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(115200)) +
                               Report(ComPortCommand::SetDataSize, Bytes({8})) +
                               Report(ComPortCommand::SetParity, Bytes({ComPortCommand::ParityEven})) +
                               Report(ComPortCommand::SetStopSize, Bytes({ComPortCommand::StopTwo})) +
                               Report(ComPortCommand::NotifyModemState, Bytes({0x30})) +
                               Report(ComPortCommand::NotifyLineState, Bytes({0x60})) +
                               Report(ComPortCommand::SetControl, Bytes({1}));
    EXPECT_EQ(ReceiveAll(session, stream), "");
    const TServerLine& line = session.Line();
    EXPECT_EQ(line.BaudRate, 115200u);
    EXPECT_EQ(line.DataSize, 8);
    EXPECT_EQ(line.Parity, ComPortCommand::ParityEven);
    EXPECT_EQ(line.StopSize, ComPortCommand::StopTwo);
    EXPECT_EQ(line.ModemState, 0x30);
    EXPECT_EQ(line.LineState, 0x60);
    // These count reports received, not changes of value. AgreedSession feeds in no reports, so
    // one of each in the stream gives exactly 1.
    EXPECT_EQ(line.BaudRateReports, 1u);
    EXPECT_EQ(line.DataSizeReports, 1u);
    EXPECT_EQ(session.TakeAnswers(), "");
}

// A rate whose bytes include 255 travels with the escape doubled inside the subnegotiation.
TEST(TelnetSessionTest, EscapesInsideSubnegotiationsBothWays) {
    TTelnetSession session = AgreedSession();
    // The value's bytes are 0, 255, 0, 255, so two of the four need doubling and the value takes
    // six bytes on the wire.
    const uint32_t rate = 0x00FF00FFu;
    // A request carries the plain command, here 1, while the server's report of the same setting
    // carries 101. The closing 255, 240 is not doubled, which is how the end is told from a 255 in
    // the value.
    EXPECT_EQ(session.ComPortRequest(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(rate)),
              Bytes({255, 250, 44, 1, 0, 255, 255, 0, 255, 255, 255, 240}));
    // The doubling has to be undone before the length is checked, or these six bytes would not
    // pass as a four-byte rate.
    ReceiveAll(session, Report(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(rate)));
    EXPECT_EQ(session.Line().BaudRate, rate);
}

TEST(TelnetSessionTest, FlowControlAndSignature) {
    TTelnetSession session = AgreedSession();
    // Suspend and resume carry no value; the command alone switches the flag.
    ReceiveAll(session, Report(ComPortCommand::FlowControlSuspend, ""));
    EXPECT_TRUE(session.Line().OutputSuspended);
    ReceiveAll(session, Report(ComPortCommand::FlowControlResume, ""));
    EXPECT_FALSE(session.Line().OutputSuspended);

    ReceiveAll(session, Report(ComPortCommand::Signature, ""));  // the server asks who we are
    EXPECT_EQ(session.TakeAnswers(), session.ComPortRequest(ComPortCommand::Signature, TTelnetSession::Signature));
    // The same command with text is the server's own name, to be stored, while the empty one above
    // is a question to be answered.
    ReceiveAll(session, Report(ComPortCommand::Signature, "ser2net"));
    EXPECT_EQ(session.ServerSignature(), "ser2net");
}

TEST(TelnetSessionTest, MalformedReportsChangeNothing) {
    struct TCase {
        const char* Name;
        std::string Stream;
    };
    // A rate needs exactly four bytes and a data size exactly one. In the case cut short, skipping
    // over 255, 241 would join 0, 0 and 37, 128 into a well-formed rate of 9600, so the
    // interruption has to discard what was gathered.
    const std::vector<TCase> cases = {
        {"rate of three bytes", Report(ComPortCommand::SetBaudRate, Bytes({0, 1, 2}))},
        {"data size of two bytes", Report(ComPortCommand::SetDataSize, Bytes({7, 8}))},
        {"a client's command from the server", Bytes({255, 250, 44, 1, 0, 0, 37, 128, 255, 240})},
        {"another option's subnegotiation", Bytes({255, 250, 24, 0, 'x', 255, 240})},
        {"cut short by another command", Bytes({255, 250, 44, 101, 0, 0, 255, 241, 37, 128, 255, 240})},
        {"empty", Bytes({255, 250, 255, 240})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTelnetSession session = AgreedSession();
        ReceiveAll(session, c.Stream);
        // Counting reports shows a wrongly accepted one even where its value equals what the line
        // already held.
        EXPECT_EQ(session.Line().BaudRateReports, 0u);
        EXPECT_EQ(session.Line().DataSizeReports, 0u);
    }
}

// A subnegotiation cut short by another command does not swallow what follows it.
TEST(TelnetSessionTest, ABrokenSubnegotiationEndsAtTheNextCommand) {
    TTelnetSession session = AgreedSession();
    // The rate report has two of its four bytes when 255, 241 arrives. That command ends it, so
    // 'o' and 'k' are data at once, without waiting for a 255, 240 that never comes.
    EXPECT_EQ(ReceiveAll(session, Bytes({255, 250, 44, 101, 0, 0, 255, 241, 'o', 'k'})), "ok");
}

TEST(TelnetSessionTest, AnEndlessSubnegotiationKeepsItsMemoryBounded) {
    TTelnetSession session = AgreedSession();
    // 44 and 100 open a signature report, the one whose text has no fixed length.
    std::string stream = Bytes({255, 250, 44, 100});
    stream += std::string(100000, 'x');
    stream += Bytes({255, 240, 'd'});
    // Past the limit the parser still looks for 255, 240, so the 'd' behind it is data again.
    EXPECT_EQ(ReceiveAll(session, stream), "d");
    EXPECT_EQ(session.ServerSignature(), "") << "a signature beyond the limit is dropped whole";
}

// Data with commands among it, cut into two chunks at every place: only the data comes out, in
// order, whatever the cut.
TEST(TelnetSessionTest, CommandsInterleavedWithDataAtEveryCut) {
    // NOP has no option byte, so the third byte Command adds is cut off; otherwise its 0 would
    // arrive as data.
    const std::string stream = "+KAV" + Command(Telnet::NOP, 0).substr(0, 2) + "RIN" +
                               Report(ComPortCommand::NotifyModemState, Bytes({0x20})) + Bytes({255, 255}) + " BOOT" +
                               Command(Telnet::DO, Telnet::OptionEcho) +
                               Report(ComPortCommand::SetBaudRate, TTelnetSession::BigEndian32(115200)) + "\r" +
                               Bytes({255, 246}) + "\n";
    const std::string expected = "+KAVRIN" + Bytes({255}) + " BOOT\r\n";
    // Both ends are included, so the first chunk is empty at one extreme and the second at the
    // other.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TTelnetSession session = AgreedSession();
        std::string data = ReceiveAll(session, stream.substr(0, cut));
        data += ReceiveAll(session, stream.substr(cut));
        EXPECT_EQ(data, expected);
        EXPECT_EQ(session.Line().BaudRate, 115200u);
        EXPECT_EQ(session.Line().ModemState, 0x20);
        // One refusal is expected even when the cut falls inside the DO command: half a command
        // must neither be answered early nor forgotten.
        EXPECT_EQ(session.TakeAnswers(), Command(Telnet::WONT, Telnet::OptionEcho));
    }
}

}  // namespace
