// What to tell the user when a run ends after the flash command went out and before the flash was
// verified: the bootloader may still be writing, and may take up to the limit of one status line
// before it says anything. A receiver switched off before then may keep a half-written flash.
#pragma once

#include <string>

// "The bootloader may still be writing its flash: leave the receiver powered for at least 50
// minutes, then run the upgrade again."
std::string FlashMayGoOnText();
