// What the user can do about a port failure, in words every front end shares: get permission,
// close the other program, check the cable and the network. A front end adds what only it can say
// (its own options for naming a port).
#pragma once

#include <cstdint>
#include <string>

// The fix for the cause behind the number, or empty when there is nothing specific to say.
std::string CommErrorHint(uint32_t systemError);

// After a failure while the port was in use: whether the receiver's line went away (hang-up, device
// removed), so that the receiver must be reconnected before the upgrade is run again.
bool CommLineWentAway(uint32_t systemError);
