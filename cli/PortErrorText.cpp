#include "cli/PortErrorText.h"

#include "Comport/CommErrorHint.h"
#include "Comport/CommErrorText.h"

std::string PortErrorText(uint32_t systemError) { return CommErrorText(systemError); }

// The command line names its own options where they help; the rest is the port layer's wording.
std::string PortErrorHint(uint32_t systemError) {
    switch (CommCauseOf(systemError)) {
        case TCommCause::NoDevice: return "Check the port name (--list-ports shows the ports present) and the cable.";
        case TCommCause::Removed:
            return "Plug the adapter in again and start once more; --port usb:SERIAL finds it under its new name.";
        default: return CommErrorHint(systemError);
    }
}

std::string PortOperationText(uint8_t code) { return CommOperationText(code); }
