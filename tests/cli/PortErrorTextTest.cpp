// A port that fails is explained in words the user can act on.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <netdb.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "Comport/CommErrorText.h"
#include "Comport/comm.h"
#include "cli/PortErrorText.h"

namespace {

#ifndef _WIN32
// Built only where the port layer's errors are errno numbers. Several numbers share one text on
// purpose: ENOENT, ENODEV and ENXIO all mean to the user that the device is not there.
TEST(PortErrorTextTest, TheCommonCausesHavePlainWords) {
    const struct {
        int Errno;
        const char* Words;
    } cases[] = {
        {ENOENT, "no such device"},
        {ENODEV, "no such device"},
        {ENXIO, "no such device"},
        {EACCES, "permission denied"},
        {EPERM, "permission denied"},
        {EBUSY, "port busy: another program has it open"},
        {EWOULDBLOCK, "port busy: another program has it open"},
        {EIO, "the line hung up (input/output error)"},
        {ENOTTY, "not a serial port"},
        {EINVAL, "the port does not support these line settings"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortErrorText(static_cast<uint32_t>(c.Errno)), c.Words) << c.Errno;
}

// A device server on the network fails in its own ways; each has words and a hint.
TEST(PortErrorTextTest, NetworkCausesHavePlainWords) {
    const struct {
        int Errno;
        const char* Words;
    } cases[] = {
        {ECONNREFUSED, "connection refused: no device server listens there"},
        {ECONNRESET, "the device server closed the connection"},
        {EPIPE, "the device server closed the connection"},
        {ETIMEDOUT, "the device server did not answer in time"},
        {EHOSTUNREACH, "the host cannot be reached"},
        {ENETUNREACH, "the host cannot be reached"},
        {EDESTADDRREQ, "not a device server's address (rfc2217://HOST:PORT or socket://HOST:PORT)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortErrorText(static_cast<uint32_t>(c.Errno)), c.Words) << c.Errno;
        // The text for a bad address already shows the right form, so no hint is demanded for it.
        if (c.Errno != EDESTADDRREQ) {
            EXPECT_NE(PortErrorHint(static_cast<uint32_t>(c.Errno)), "") << c.Errno;
        }
    }
    // Errors of the name lookup have their own numbers and need gai_strerror, not strerror. In
    // glibc EAI_NONAME is -2, which becomes 4294967294 as a uint32_t, so the function has to
    // recognise it after that conversion.
    EXPECT_EQ(PortErrorText(static_cast<uint32_t>(EAI_NONAME)),
              std::string("unknown host: ") + gai_strerror(EAI_NONAME));
    EXPECT_NE(PortErrorHint(ECONNREFUSED).find("device server runs"), std::string::npos);
}

TEST(PortErrorTextTest, OtherCausesUseTheSystemsOwnWords) {
    // A cause without words of its own falls back to the system's text and has an empty hint,
    // which means there is no advice to print.
    EXPECT_EQ(PortErrorText(EMFILE), std::strerror(EMFILE));
    EXPECT_EQ(PortErrorHint(EMFILE), "");
}

TEST(PortErrorTextTest, HintsSayWhatToDo) {
#ifdef __linux__
    // Compared word for word on Linux alone, where the group is named. $USER stays as it is, for
    // the user's shell to fill in when the command is pasted.
    EXPECT_EQ(PortErrorHint(EACCES), "Join the 'dialout' group: sudo usermod -aG dialout $USER, then log in again.");
#endif
    EXPECT_NE(PortErrorHint(ENOENT).find("--list-ports"), std::string::npos);
    EXPECT_NE(PortErrorHint(EBUSY).find("other program"), std::string::npos);
}
#endif

// A device that went away while open is told from a line that hung up: the port layer records its
// own number for it.
TEST(PortErrorTextTest, ARemovedDeviceIsSaidToBeRemoved) {
    // This number belongs to the port layer and not to errno, so the test stands outside the
    // condition above and runs on Windows too.
    EXPECT_EQ(PortErrorText(CommErrorDeviceRemoved), "the serial device was removed (adapter unplugged?)");
    EXPECT_NE(PortErrorHint(CommErrorDeviceRemoved).find("usb:SERIAL"), std::string::npos);
}

TEST(PortErrorTextTest, OperationsAreNamed) {
    // The words are fragments to be put into a longer message, so they have no capital and no full
    // stop.
    EXPECT_EQ(PortOperationText(CommErrorCode::WriteFailed), "writing");
    EXPECT_EQ(PortOperationText(CommErrorCode::ReadFailed), "reading");
    EXPECT_EQ(PortOperationText(CommErrorCode::BaudRateRefused), "setting the line");
}

}  // namespace
