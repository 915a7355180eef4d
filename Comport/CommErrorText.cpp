/*
 * Turns failure numbers into short phrases for the user, by two separate mappings. CommErrorText
 * passes the system's number to CommCauseOf and words the cause that comes back; CommOperationText
 * words what the port was doing, from the port's own failure code. The two take different kinds of
 * number, and either gives a plausible phrase for the other's, so a mix-up shows only as a wrong
 * text.
 */
#include "Comport/CommErrorText.h"

#include "Comport/SystemErrorWords.h"
#include "Comport/comm.h"

std::string CommErrorText(uint32_t systemError) {
    switch (CommCauseOf(systemError)) {
        case TCommCause::NoDevice: return "no such device";
        case TCommCause::Permission: return "permission denied";
        case TCommCause::InUse: return "port busy: another program has it open";
        case TCommCause::HungUp: return "the line hung up (input/output error)";
        case TCommCause::Removed: return "the serial device was removed (adapter unplugged?)";
        case TCommCause::NotSerial: return "not a serial port";
        case TCommCause::Settings: return "the port does not support these line settings";
        case TCommCause::None: return "failed without a system error";
        case TCommCause::BadAddress: return "not a device server's address (rfc2217://HOST:PORT or socket://HOST:PORT)";
        case TCommCause::HostUnknown: return "unknown host" + SystemErrorWords(systemError);
        case TCommCause::Unreachable: return "the host cannot be reached";
        case TCommCause::Refused: return "connection refused: no device server listens there";
        case TCommCause::NoAnswer: return "the device server did not answer in time";
        case TCommCause::ServerClosed: return "the device server closed the connection";
        // With no default label here, a compiler that checks enum switches can point out a new
        // cause that has no phrase. Other leaves the switch and gets the system's words for the
        // number itself.
        case TCommCause::Other: break;
    }
    return SystemErrorWords(systemError);
}

std::string CommOperationText(uint8_t code) {
    switch (code) {
        // Whichever setting was refused, the operation is the same, so these codes share one
        // phrase.
        case CommErrorCode::BaudRateRefused:
        case CommErrorCode::StopBitsRefused:
        case CommErrorCode::ParityRefused:
        case CommErrorCode::ByteSizeRefused:
        case CommErrorCode::GetStateFailed:
        case CommErrorCode::SetStateFailed: return "setting the line";
        case CommErrorCode::OpenFailed:
        case CommErrorCode::SetupQueuesFailed: return "opening";
        case CommErrorCode::WriteFailed: return "writing";
        case CommErrorCode::ReadFailed: return "reading";
        case CommErrorCode::CloseFailed: return "closing";
        case CommErrorCode::FlushFailed: return "draining its output";
        case CommErrorCode::DiscardFailed: return "discarding its input";
        case CommErrorCode::SetTimeoutsFailed: return "setting time-outs";
        // A code without a case still yields a phrase.
        default: return "in use";
    }
}
