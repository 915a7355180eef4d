// The texts the wizard's pages show that every front end shares: what the page logic writes to the
// current-action box of page 5, and the two notices of page 3 as the window definition holds them.
// A front end without those components takes the words from here, never a copy of its own.
#pragma once

#include "upgrade/RunEvents.h"

// The current-action box (RichEdit2); each text ends in a line feed.
constexpr char FirmwareRunText[] = "Uploading firmware...\n";
constexpr char FlashingText[] = "Flashing firmware...\n";
constexpr char SettingsResetRunText[] = "Clearing NVRAM\n";
constexpr char RestartingText[] = "Erasing, Restarting and Reconfiguring...\n";
constexpr char CancelledText[] = "Cancelled\n";
constexpr char SuccessText[] = "Success!\n";
// The text that tells an action of the upgrade sequence.
constexpr const char* ActionText(TUpgradeAction action) {
    switch (action) {
        case TUpgradeAction::UploadingFirmware: return FirmwareRunText;
        case TUpgradeAction::Flashing: return FlashingText;
        case TUpgradeAction::ClearingSettings: return SettingsResetRunText;
        case TUpgradeAction::Restarting: return RestartingText;
    }
    return "";
}
// Points to the Finish button, which only a window has.
constexpr char FinishPromptText[] = "Completed! Press Finish to terminate.\n";

// Page 3: Memo4, shown while boot-mode entry works, and Memo5, the power-cycle advice, its four
// lines joined.
constexpr char BootWaitingNotice[] = "Trying to enter boot mode... please wait...";
constexpr char PowerCycleAdvice[] =
    "The receiver could not be switched to 'Boot mode' using the "
    "serial link. Please switch off the receiver, wait approximately 5 "
    "seconds, and switch it back on. 'Boot mode' should then be "
    "established.";
