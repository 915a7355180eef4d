/*
 * Turns a system error number into advice for the user, and tells whether an open line was lost.
 * Both answers rest on CommCauseOf, so the platform's own numbers stay out of this code and a new
 * number needs mapping only there.
 */
#include "Comport/CommErrorHint.h"

#include "Comport/CommErrorText.h"

std::string CommErrorHint(uint32_t systemError) {
    switch (CommCauseOf(systemError)) {
        case TCommCause::NoDevice: return "Check the port name and the cable.";
#ifdef __linux__
        // Built for Linux only, as the group and command are; elsewhere a Permission cause falls
        // to the default and gives no hint.
        case TCommCause::Permission:
            return "Join the 'dialout' group: sudo usermod -aG dialout $USER, then log in again.";
#endif
        case TCommCause::InUse: return "Close the other program that uses the port, then try again.";
        case TCommCause::HungUp: return "Check the cable and that the receiver is powered.";
        case TCommCause::Removed: return "Plug the adapter in again and start once more.";
        case TCommCause::HostUnknown:
        case TCommCause::Unreachable:
        case TCommCause::Refused:
        case TCommCause::NoAnswer: return "Check the host name and port, the network, and that the device server runs.";
        case TCommCause::ServerClosed:
            return "Check that the device server runs, that it can open its serial device, and that no other client "
                   "took the line over.";
        // An empty string means no advice, as for None, Settings or NotSerial.
        default: return {};
    }
}

bool CommLineWentAway(uint32_t systemError) {
    const TCommCause cause = CommCauseOf(systemError);
    return cause == TCommCause::HungUp || cause == TCommCause::Removed || cause == TCommCause::ServerClosed;
}
