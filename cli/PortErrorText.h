// Plain words for why a serial port failed, from the system's error number, so a user knows what
// to do: plug the device in, get permission, close the other program, check the cable.
#pragma once

#include <cstdint>
#include <string>

// The cause in a few words ("no such device", "permission denied", ...).
std::string PortErrorText(uint32_t systemError);

// What the user can do about it, or empty when there is nothing specific to say.
std::string PortErrorHint(uint32_t systemError);

// What the port was doing when it failed, from the failure code of ECommError ("writing", ...).
std::string PortOperationText(uint8_t code);
