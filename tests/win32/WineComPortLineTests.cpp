// The Win32 backend on a COM port under Wine: bytes cross unchanged both ways, a missing port is
// reported as such, and a rate the device does not really run at is refused.
//
// Where Wine is not Windows, nothing here pretends otherwise:
// - a second CreateFileA on an open port succeeds under Wine, so exclusive access is not tested;
// - the far end hanging up shows under Wine as reads of 0 bytes and writes failing with error 21,
//   unlike a real device; not tested either;
// - Wine accepts odd rates such as 400000 and quietly keeps 38400: the backend reads the rate back
//   and refuses it, which the last tests rely on.
#include <string>

#include "Comport/CommPlatform.h"
#include "Comport/PortPath.h"
#include "tests/win32/WineComPortFixture.h"

TEST_F(TWineComPortTest, EveryByteValueCrossesUnchangedBothWays) {
    // Every value but NUL, which ends the text: line ends, control and flow-control characters,
    // and the top half must come back exactly as sent.
    std::string sent;
    for (int value = 1; value <= 255; ++value) sent += static_cast<char>(value);
    Port.Open();
    Port.SetTimeouts({0, 0, 5000, 0, 0});
    Port.WriteString(sent.c_str());
    Port.Flush();

    uint8_t buffer[256] = {};
    const uint32_t received = Port.Read(buffer, 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), received), sent);
}

TEST_F(TWineComPortTest, AnEmptyTextWritesNothingAndSucceeds) {
    Port.Open();
    Port.WriteString("");
    Port.SetTimeouts({0, 0, EchoWaitMs, 0, 0});
    uint8_t buffer[2] = {};
    EXPECT_EQ(Port.Read(buffer, 1), 0u);
}

TEST(TWineComPortOpen, AMissingPortIsNotFoundAndLeavesThePortClosed) {
    TCommPort port;
    port.SetPortName(PortPathFor("COM97"));  // far above the ports the far end links
    const auto error = CommErrorFrom([&] { port.Open(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code, CommErrorCode::OpenFailed);
    EXPECT_EQ(error->SystemError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(CommErrorFrom([&] { port.Close(); }).has_value());
}

TEST_F(TWineComPortTest, TheRatesOfTheResetBurstThatTheDeviceRunsAtAreTaken) {
    Port.Open();
    for (const uint32_t rate : {4800u, 9600u, 115200u}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(CommErrorFrom([&] { Port.SetBaudRate(rate); }).has_value());
        EXPECT_EQ(Port.LineSettings().BaudRate, rate);
    }
}

TEST_F(TWineComPortTest, ARateThatDoesNotTakeEffectIsRefusedAndThePreviousRateStays) {
    if (!RunningUnderWine()) GTEST_SKIP() << "relies on Wine keeping 38400 for 400000";
    Port.Open();
    const auto refused = CommErrorFrom([&] { Port.SetBaudRate(400000); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Code, CommErrorCode::BaudRateRefused);
    EXPECT_EQ(refused->SystemError, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Port.LineSettings().BaudRate, 115200u);
    Port.Close();

    // The device itself is back at the previous rate, not left at what Wine chose instead.
    const HANDLE device = CommPlatform::OpenDevice(PortPathFor(FarEndPortName()).c_str());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    DCB settings{};
    settings.DCBlength = sizeof(DCB);
    ASSERT_TRUE(CommPlatform::GetState(device, &settings));
    EXPECT_EQ(settings.BaudRate, 115200u);
    settings.BaudRate = 400000;
    EXPECT_FALSE(CommPlatform::SetState(device, &settings));
    settings.DCBlength = sizeof(DCB);
    ASSERT_TRUE(CommPlatform::GetState(device, &settings));
    EXPECT_EQ(settings.BaudRate, 115200u);
    EXPECT_TRUE(CommPlatform::CloseDevice(device));
}

TEST_F(TWineComPortTest, OpeningAtARateThatDoesNotTakeEffectFailsAndReleasesThePort) {
    if (!RunningUnderWine()) GTEST_SKIP() << "relies on Wine keeping 38400 for 400000";
    Port.SetBaudRate(400000);
    const auto error = CommErrorFrom([&] { Port.Open(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code, CommErrorCode::SetStateFailed);
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_EQ(Port.LineSettings().BaudRate, 400000u);

    Port.SetBaudRate(115200);
    Port.Open();
    EXPECT_TRUE(Port.IsOpen());
}
