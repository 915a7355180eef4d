// TCommPort over the scriptable fake device: states, codes, what survives each failure, and the
// order of the platform calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Comport/comm.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/VirtualHost.h"

namespace {

// GoogleTest builds a new fixture for each test and constructs `host` and `port` before it calls
// SetUp, so the reset gives the test a fresh fake device with an empty call list. Members are
// destroyed in reverse order: a port that a test leaves open is destroyed while the virtual host
// scope still exists.
class CommPortTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakeSerial(); }
    TVirtualHostScope host;
    TCommPort port;
};

// All five fields must match. Callers wrap the comparison in EXPECT_TRUE, so a mismatch reports
// only false and not the field that differs.
bool operator==(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

COMMTIMEOUTS Stored(const TCommPort& port) {
    COMMTIMEOUTS timeouts;
    port.GetTimeouts(timeouts);
    return timeouts;
}

// An operation that throws nothing yields 0, so expecting a nonzero code also fails when the
// operation wrongly succeeds. Exceptions other than ECommError pass through and fail the test.
uint8_t CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ECommError& error) {
        return error.Code;
    }
    return 0;
}

TEST_F(CommPortTest, NewPortIsClosedWithItsStartSettings) {
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortName(), "COM1");
    // 28 is the size in bytes of the Win32 DCB structure.
    EXPECT_EQ(port.LineSettings().DCBlength, 28u);
    EXPECT_EQ(port.LineSettings().BaudRate, 9600u);
    EXPECT_EQ(port.LineSettings().ByteSize, 8);
    EXPECT_EQ(port.LineSettings().Parity, 0);
    // In the Win32 encoding 0 means one stop bit, just as parity 0 means none.
    EXPECT_EQ(port.LineSettings().StopBits, 0);
}

TEST_F(CommPortTest, OpenConfiguresTheDeviceInOrderAndSetsTheDefaults) {
    port.SetPortName("/dev/ttyTEST");
    port.SetBaudRate(115200);
    EXPECT_TRUE(FakeSerial().Calls.empty()) << "setters on a closed port touch no device";

    FakeSerial().State.fOutxCtsFlow = 1;  // the device's own flow control
    FakeSerial().State.XonChar = 0x11;
    port.Open();

    // The whole list is compared, so an extra call fails the test as surely as a wrong order. The
    // state has to be read before it is written, otherwise the device's flow control set above
    // would be lost.
    const std::vector<std::string> expected = {"open", "getstate", "setstate", "setupqueues", "settimeouts"};
    EXPECT_EQ(FakeSerial().Calls, expected);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(FakeSerial().OpenedPath, "/dev/ttyTEST");
    EXPECT_EQ(FakeSerial().State.BaudRate, 115200u);
    EXPECT_EQ(FakeSerial().State.fOutxCtsFlow, 1u) << "flow control stays as the device had it";
    EXPECT_EQ(FakeSerial().State.XonChar, 0x11);
    EXPECT_EQ(FakeSerial().ReceiveQueue, 32768u);
    EXPECT_EQ(FakeSerial().TransmitQueue, 9216u);
    // In field order: 15 ms between bytes, then 1 ms per byte plus 250 ms for a whole read, and
    // the same pair for a whole write.
    const COMMTIMEOUTS defaults = {15, 1, 250, 1, 250};
    EXPECT_TRUE(Stored(port) == defaults);
    EXPECT_TRUE(FakeSerial().Timeouts == defaults);
}

TEST_F(CommPortTest, OpenOnAnOpenPortTouchesNothing) {
    port.Open();
    // A read constant of 10 differs from the default 250, so a second Open that set the defaults
    // again would show in the last check.
    port.SetTimeouts({0, 0, 10, 0, 0});
    FakeSerial().Calls.clear();
    port.Open();
    EXPECT_TRUE(FakeSerial().Calls.empty());
    EXPECT_EQ(Stored(port).ReadTotalTimeoutConstant, 10u);
}

// Open overwrites whatever time-outs were stored before it, so a caller who wants other values
// must set them after Open.
TEST_F(CommPortTest, TimeoutsStoredWhileClosedAreReplacedByOpen) {
    port.SetTimeouts({1, 2, 3, 4, 5});
    EXPECT_TRUE(FakeSerial().Calls.empty());
    EXPECT_EQ(Stored(port).WriteTotalTimeoutConstant, 5u);
    port.Open();
    EXPECT_EQ(Stored(port).ReadTotalTimeoutConstant, 250u);
}

// Every failing platform operation: the code, and that the device was released before the error
// read the platform's error number.
struct OpenFailure {
    // Serves three ends: the key put in FailingOps, the step that fails inside Open, and the name
    // of the generated test.
    const char* op;
    uint8_t code;
    bool released;  // the device was opened, so it must have been closed again
};

class OpenFailureTest : public CommPortTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, LeavesThePortClosedWithItsSettingsStored) {
    const OpenFailure failure = GetParam();
    port.SetPortName("/dev/ttyX");
    port.SetBaudRate(4800);
    port.SetParity(EVENPARITY);
    FakeSerial().FailingOps = {failure.op};
    FakeSerial().FailureErrno = 42;
    // The device's rate differs from the 4800 set on the port, so a failed Open that copied the
    // device's state into the port's record would be caught below.
    FakeSerial().State.BaudRate = 1200;

    try {
        port.Open();
        FAIL() << "Open succeeded";
    } catch (const ECommError& error) {
        EXPECT_EQ(error.Code, failure.code);
        EXPECT_EQ(error.SystemError, 42u);
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortName(), "/dev/ttyX");
    EXPECT_EQ(port.LineSettings().BaudRate, 4800u);
    EXPECT_EQ(port.LineSettings().Parity, EVENPARITY);

    const auto& calls = FakeSerial().Calls;
    const auto closeAt = std::find(calls.begin(), calls.end(), "close");
    const auto errorAt = std::find(calls.begin(), calls.end(), "lasterror");
    ASSERT_NE(errorAt, calls.end());
    if (failure.released) {
        ASSERT_NE(closeAt, calls.end()) << "the device was not released";
        // Compares the positions of the first "close" and the first "lasterror". After a failed
        // getstate, for example, the close must come before the error number is read.
        EXPECT_LT(closeAt - calls.begin(), errorAt - calls.begin()) << "released after the error was built";
        EXPECT_FALSE(FakeSerial().Open);
    } else {
        EXPECT_EQ(closeAt, calls.end());
    }
    // With no failures left and an empty call list, any attempt by Close to release the device a
    // second time would be recorded.
    FakeSerial().FailingOps.clear();
    FakeSerial().Calls.clear();
    port.Close();  // does nothing on a closed port
    EXPECT_TRUE(FakeSerial().Calls.empty());
}

// A failed open has nothing to release, hence false; the four later steps fail with the device
// already open. The names come from `op`, which works because GoogleTest allows only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(EachStep, OpenFailureTest,
                         ::testing::Values(OpenFailure{"open", 8, false}, OpenFailure{"getstate", 14, true},
                                           OpenFailure{"setstate", 15, true}, OpenFailure{"setupqueues", 16, true},
                                           OpenFailure{"settimeouts", 17, true}),
                         [](const auto& param) { return std::string(param.param.op); });

// Open stores the defaults even though the device refuses them: the interval reads 15 afterwards,
// not the 1 set before. SetTimeouts on an open port behaves differently and keeps the old record
// when refused.
TEST_F(CommPortTest, OpenAfterSettimeoutsFailureKeepsTheDefaultsStored) {
    port.SetTimeouts({1, 2, 3, 4, 5});
    FakeSerial().FailingOps = {"settimeouts"};
    EXPECT_EQ(CodeOf([&] { port.Open(); }), 17);
    EXPECT_EQ(Stored(port).ReadIntervalTimeout, 15u);
}

struct SetterCase {
    const char* name;
    std::function<void(TCommPort&)> apply;
    // Takes any DCB, so one reader serves both the port's record and the fake device's state.
    std::function<uint32_t(const DCB&)> field;
    // Must equal the port's start setting, because the tests open the port without changing it
    // first. `apply` must pick another value, or the accepted case fails.
    uint32_t before;
    uint8_t code;
};

class SetterTest : public CommPortTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, RefusedSettingLeavesThePreviousValueInTheRecordAndOnTheDevice) {
    const SetterCase& setter = GetParam();
    port.Open();
    // Installed only after Open, which sends settings of its own and needs them accepted.
    FakeSerial().AcceptsSettings = [](const DCB&) { return false; };
    // A refused setter reports its own code, such as 1 for the baud rate, and not the 15 that Open
    // gives for a failed setstate.
    EXPECT_EQ(CodeOf([&] { setter.apply(port); }), setter.code);
    EXPECT_EQ(setter.field(port.LineSettings()), setter.before);
    EXPECT_EQ(setter.field(FakeSerial().State), setter.before);
    EXPECT_TRUE(port.IsOpen());
}

TEST_P(SetterTest, AcceptedSettingIsAppliedAtOnce) {
    const SetterCase& setter = GetParam();
    port.Open();
    setter.apply(port);
    EXPECT_NE(setter.field(FakeSerial().State), setter.before);
    EXPECT_EQ(setter.field(FakeSerial().State), setter.field(port.LineSettings()));
}

INSTANTIATE_TEST_SUITE_P(EachSetter, SetterTest,
                         ::testing::Values(SetterCase{"BaudRate", [](TCommPort& p) { p.SetBaudRate(400000); },
                                                      [](const DCB& d) { return d.BaudRate; }, 9600, 1},
                                           SetterCase{"ByteSize", [](TCommPort& p) { p.SetByteSize(7); },
                                                      [](const DCB& d) { return uint32_t{d.ByteSize}; }, 8, 5},
                                           SetterCase{"Parity", [](TCommPort& p) { p.SetParity(ODDPARITY); },
                                                      [](const DCB& d) { return uint32_t{d.Parity}; }, 0, 4},
                                           SetterCase{"StopBits", [](TCommPort& p) { p.SetStopBits(TWOSTOPBITS); },
                                                      [](const DCB& d) { return uint32_t{d.StopBits}; }, 0, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommPortTest, ClosedPortRefusesIoWithCode7AndTouchesNoDevice) {
    uint8_t byte = 0x55;
    EXPECT_EQ(CodeOf([&] { port.WriteString("R\r\n"); }), 7);
    EXPECT_EQ(CodeOf([&] { port.Read(&byte, 1); }), 7);
    EXPECT_EQ(CodeOf([&] { port.Flush(); }), 7);
    // A refused Read writes nothing into the buffer, not even the NUL that a short read leaves.
    EXPECT_EQ(byte, 0x55);
    // The count of "lasterror" entries equals the length of the list only if no other call was
    // made; how often the error number was read does not matter.
    EXPECT_EQ(std::count(FakeSerial().Calls.begin(), FakeSerial().Calls.end(), "lasterror"),
              static_cast<long>(FakeSerial().Calls.size()))
        << "only the error number was read";
}

TEST_F(CommPortTest, OpenPortRefusesANewNameWithCode6) {
    port.SetPortName("/dev/a");
    port.Open();
    EXPECT_EQ(CodeOf([&] { port.SetPortName("/dev/b"); }), 6);
    EXPECT_EQ(port.PortName(), "/dev/a");
}

TEST_F(CommPortTest, FailedIoKeepsThePortOpen) {
    port.Open();
    uint8_t byte = 0;
    const struct {
        const char* op;
        uint8_t code;
        std::function<void()> call;
    } cases[] = {
        {"write", 9, [&] { port.WriteString("x"); }},
        {"read", 10, [&] { port.Read(&byte, 1); }},
        {"drain", 13, [&] { port.Flush(); }},
    };
    for (const auto& c : cases) {
        // The assignment replaces the previous set, so just one operation fails in each round.
        FakeSerial().FailingOps = {c.op};
        EXPECT_EQ(CodeOf(c.call), c.code) << c.op;
        EXPECT_TRUE(port.IsOpen()) << c.op;
    }
}

TEST_F(CommPortTest, FailedSetTimeoutsKeepsTheStoredRecord) {
    port.Open();
    FakeSerial().FailingOps = {"settimeouts"};
    EXPECT_EQ(CodeOf([&] { port.SetTimeouts({0, 0, 10, 0, 0}); }), 17);
    // 250 is the default from Open. Seeing 10 here would mean the record changed although the
    // device refused the new values.
    EXPECT_EQ(Stored(port).ReadTotalTimeoutConstant, 250u);
}

// The port stays open after a failed close so that the caller can try again. Once a close
// succeeds, a further Close makes no platform call.
TEST_F(CommPortTest, FailedCloseKeepsThePortOpenAndALaterCloseWorks) {
    port.Open();
    FakeSerial().FailingOps = {"close"};
    EXPECT_EQ(CodeOf([&] { port.Close(); }), 11);
    EXPECT_TRUE(port.IsOpen());
    FakeSerial().FailingOps.clear();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    FakeSerial().Calls.clear();
    port.Close();
    EXPECT_TRUE(FakeSerial().Calls.empty());
}

TEST_F(CommPortTest, WriteStringSendsTheTextWithoutItsNul) {
    port.Open();
    port.WriteString("?\r\n");
    port.WriteString("");
    // The empty text still counts as a write of zero bytes, hence two entries. The assertion also
    // guards the indexing below.
    ASSERT_EQ(FakeSerial().Writes.size(), 2u);
    EXPECT_EQ(FakeSerial().Writes[0].Bytes, "?\r\n");
    EXPECT_EQ(FakeSerial().Writes[1].Bytes, "");
}

TEST_F(CommPortTest, ShortReadLeavesANulBehindTheBytesAndAFullReadDoesNot) {
    port.Open();
    // With only the read constant set, a read that gets too little ends after 10 ms whatever its
    // length.
    port.SetTimeouts({0, 0, 10, 0, 0});
    uint8_t buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(port.Read(buffer, 1), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(VirtualHost().Now(), 10);

    FakeSerial().ArriveNow("ab");
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(port.Read(buffer, 3), 2u);
    // Two of three bytes came, so the NUL lands at index 2 and index 3 keeps its 'x'. The explicit
    // length 4 is needed because the expected text contains a NUL.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string("ab\0x", 4));

    FakeSerial().ArriveNow("cd");
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(port.Read(buffer, 2), 2u);
    // A full read has no room for a NUL within the requested count, so none is written. Callers
    // must go by the returned count and not by a terminator.
    EXPECT_EQ(buffer[2], 'x');
}

TEST_F(CommPortTest, DefaultTimeoutsGiveAnEmptyOneByteReadAfter251Ms) {
    port.Open();
    uint8_t byte = 1;
    EXPECT_EQ(port.Read(&byte, 1), 0u);
    // The multiplier times the bytes asked for, plus the constant: 1 x 1 + 250 = 251.
    EXPECT_EQ(VirtualHost().Now(), 251);
}

TEST_F(CommPortTest, DestroyingAnOpenPortClosesTheDevice) {
    {
        TCommPort local;
        local.Open();
        EXPECT_TRUE(FakeSerial().Open);
    }
    EXPECT_FALSE(FakeSerial().Open);
}

}  // namespace
