// Line settings reach a real terminal: raw 8-bit mode on open, the device's hardware flow control
// kept and software flow control off,
// any rate the driver takes, and refusals that leave the line as it was.
#include <cerrno>
#include <functional>

#include "Comport/CommPlatform.h"
#include "tests/pty_comm/PtyCommFixture.h"

TEST_F(TPtyCommTest, OpenMakesTheLineRawEightBitsAndKeepsTheDevicesHardwareFlowControl) {
    // The device starts with flags that must survive (CRTSCTS) and flags that must go (HUPCL,
    // IXON, IXOFF). Without setting them first, a cleared flag would prove nothing.
    Pty.ChangeDeviceSettings([](termios& settings) {
        settings.c_cflag |= CRTSCTS | HUPCL;
        settings.c_iflag |= IXON | IXOFF;
    });
    Port.SetBaudRate(115200);
    Port.Open();

    const termios line = Pty.LineSettings();
    EXPECT_EQ(Pty.LineRate(), 115200u);
    // CSIZE masks a field of several bits, so the whole field is compared with CS8 instead of
    // testing for one bit.
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
    // CREAD turns the receiver on, and CLOCAL makes the line ignore the modem status lines.
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(line.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // Any of these would alter the incoming bytes, for example turning CR into LF or clearing the
    // eighth bit.
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // With both at 0 a read of the terminal returns at once with whatever is there, so waiting and
    // time limits cannot come from the terminal driver.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);

    // A rate change writes the line's settings again, so the flow control flags are checked both
    // as they were after opening and after this change.
    Port.SetBaudRate(9600);
    for (const termios& kept : {line, Pty.LineSettings()}) {
        EXPECT_NE(kept.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(kept.c_iflag & (IXON | IXOFF | IXANY), 0u) << "XON/XOFF would swallow and obey receiver bytes";
    }
}

TEST_F(TPtyCommTest, RateAndStopBitChangesOnTheOpenPortReachTheLine) {
    Port.Open();
    // 400000 has no termios speed constant of its own, so it needs the free-rate path. Going back
    // to 115200 afterwards checks that the line also leaves that path properly.
    for (uint32_t rate : {4800u, 9600u, 115200u, 400000u, 115200u}) {
        SCOPED_TRACE(rate);
        Port.SetBaudRate(rate);
        EXPECT_EQ(Pty.LineRate(), rate);
        // The port's own record has to follow the line, not just the terminal itself.
        EXPECT_EQ(Port.LineSettings().BaudRate, rate);
    }
    Port.SetStopBits(TWOSTOPBITS);
    EXPECT_NE(Pty.LineSettings().c_cflag & CSTOPB, 0u);
    Port.SetStopBits(ONESTOPBIT);
    EXPECT_EQ(Pty.LineSettings().c_cflag & CSTOPB, 0u);
}

TEST_F(TPtyCommTest, ARefusedSettingLeavesTheLineAsItWas) {
    struct TCase {
        const char* Name;
        std::function<void(TCommPort&)> Change;
        uint8_t Code;
    };
    const TCase cases[] = {
        {"rate 0", [](TCommPort& port) { port.SetBaudRate(0); }, CommErrorCode::BaudRateRefused},
        {"4 data bits", [](TCommPort& port) { port.SetByteSize(4); }, CommErrorCode::ByteSizeRefused},
        {"9 data bits", [](TCommPort& port) { port.SetByteSize(9); }, CommErrorCode::ByteSizeRefused},
        {"7 data bits, which a pseudo-terminal does not carry", [](TCommPort& port) { port.SetByteSize(7); },
         CommErrorCode::ByteSizeRefused},
        {"even parity, which a pseudo-terminal does not carry", [](TCommPort& port) { port.SetParity(EVENPARITY); },
         CommErrorCode::ParityRefused},
        // Taken without complaint and then not kept: only reading the line back tells, and the
        // half that was kept must be put back.
        {"odd parity, which a pseudo-terminal takes but does not keep",
         [](TCommPort& port) { port.SetParity(ODDPARITY); }, CommErrorCode::ParityRefused},
        {"mark parity, which a pseudo-terminal takes but does not keep",
         [](TCommPort& port) { port.SetParity(MARKPARITY); }, CommErrorCode::ParityRefused},
        {"space parity, which a pseudo-terminal takes but does not keep",
         [](TCommPort& port) { port.SetParity(SPACEPARITY); }, CommErrorCode::ParityRefused},
        {"parity code 5", [](TCommPort& port) { port.SetParity(5); }, CommErrorCode::ParityRefused},
        {"one and a half stop bits", [](TCommPort& port) { port.SetStopBits(ONE5STOPBITS); },
         CommErrorCode::StopBitsRefused},
    };
    Port.SetBaudRate(400000);  // a free rate must survive a refusal too
    Port.Open();
    // Held as a copy, so it keeps the values from before the refusals whatever happens to the
    // port's record.
    const DCB recordBefore = Port.LineSettings();
    const tcflag_t lineBefore = Pty.LineSettings().c_cflag;

    // All cases run on the same open port, one after another, so each refusal also has to leave a
    // line on which the next case finds the original state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto error = CommErrorFrom([&] { c.Change(Port); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, c.Code);
        EXPECT_EQ(error->SystemError, static_cast<uint32_t>(EINVAL));
        // The numeric rate is checked apart from the flags, since c_cflag does not hold a free
        // rate's number.
        EXPECT_EQ(Pty.LineRate(), 400000u);
        // The whole flag word is compared, so a parity bit left behind while parity itself is off
        // would show.
        EXPECT_EQ(Pty.LineSettings().c_cflag, lineBefore);
        const DCB& record = Port.LineSettings();
        EXPECT_EQ(record.BaudRate, recordBefore.BaudRate);
        EXPECT_EQ(record.ByteSize, recordBefore.ByteSize);
        EXPECT_EQ(record.Parity, recordBefore.Parity);
        EXPECT_EQ(record.StopBits, recordBefore.StopBits);
    }
    EXPECT_TRUE(Port.IsOpen());
}

TEST_F(TPtyCommTest, OpenWithSettingsTheDeviceRefusesFailsAndReleasesIt) {
    // On a closed port the size is only recorded. The device refuses it during Open, which is why
    // the code below is SetStateFailed and not ByteSizeRefused.
    Port.SetByteSize(7);
    const size_t descriptors = OpenDescriptorCount();
    const auto error = CommErrorFrom([this] { Port.Open(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, CommErrorCode::SetStateFailed);
    EXPECT_EQ(error->SystemError, static_cast<uint32_t>(EINVAL));
    EXPECT_FALSE(Port.IsOpen());
    // The failed open keeps the requested 7 in the record, so the caller has to choose another
    // size before trying again.
    EXPECT_EQ(Port.LineSettings().ByteSize, 7);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_FALSE(Pty.LineIsLocked());

    Port.SetByteSize(8);
    Port.Open();
    EXPECT_TRUE(Port.IsOpen());
}

TEST_F(TPtyCommTest, TheDeviceReportsTheSettingsInForce) {
    // One flag that must be kept and one that must be cleared, so the reports below have to show a
    // 1 and a 0.
    Pty.ChangeDeviceSettings([](termios& settings) {
        settings.c_cflag |= CRTSCTS;
        settings.c_iflag |= IXOFF;
    });
    // Goes straight to the platform layer, without a TCommPort, to check what the device itself
    // says.
    const HANDLE device = CommPlatform::OpenDevice(Pty.TerminalPath().c_str());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);

    struct TCase {
        uint32_t BaudRate;
        uint8_t StopBits;
    };
    for (const TCase c :
         {TCase{4800, ONESTOPBIT}, TCase{9600, TWOSTOPBITS}, TCase{115200, ONESTOPBIT}, TCase{400000, TWOSTOPBITS}}) {
        SCOPED_TRACE(c.BaudRate);
        // Every field not set below is 0, including fOutxCtsFlow, yet the report gives 1 for it:
        // hardware flow control follows the device and not this request.
        DCB wanted{};
        wanted.BaudRate = c.BaudRate;
        wanted.ByteSize = 8;
        wanted.Parity = NOPARITY;
        wanted.StopBits = c.StopBits;
        ASSERT_TRUE(CommPlatform::SetState(device, &wanted));

        DCB reported{};
        // An arbitrary mark: GetState fills in the settings but must leave the caller's length
        // field alone.
        reported.DCBlength = 1234;
        ASSERT_TRUE(CommPlatform::GetState(device, &reported));
        EXPECT_EQ(reported.DCBlength, 1234u);
        EXPECT_EQ(reported.BaudRate, c.BaudRate);
        EXPECT_EQ(reported.ByteSize, 8);
        EXPECT_EQ(reported.Parity, NOPARITY);
        EXPECT_EQ(reported.StopBits, c.StopBits);
        EXPECT_EQ(reported.fBinary, 1u);
        EXPECT_EQ(reported.fOutxCtsFlow, 1u);
        EXPECT_EQ(reported.fOutX, 0u);
        EXPECT_EQ(reported.fInX, 0u);
    }
    EXPECT_TRUE(CommPlatform::CloseDevice(device));
}
