// Why a serial port failed and what the user can do about it. The port layer words the cause
// (Comport/CommErrorText.h); the command line adds the hint: plug the device in, get permission,
// close the other program, check the cable.
#pragma once

#include <cstdint>
#include <string>

// The cause in a few words ("no such device", "permission denied", ...), as the port layer says it.
std::string PortErrorText(uint32_t systemError);

// What the user can do about it, or empty when there is nothing specific to say.
std::string PortErrorHint(uint32_t systemError);

// What the port was doing when it failed, from the failure code of ECommError ("writing", ...).
std::string PortOperationText(uint8_t code);
