// What one upgrade of one receiver is asked to do: the port, the images with where they came from,
// and the chosen actions. Built by a front end, read by the upgrade sequence, never changed by it.
#pragma once

#include <string>

#include "procedures/EmbeddedImages.h"

struct TJobImage {
    TResourceBlock Data{nullptr, 0};  // the bytes to send; they outlive the run
    std::string Origin;               // where they came from: "built-in" or a file's path
};

struct TUpgradeJob {
    std::string PortText;  // the port as the user named it
    bool FlashFirmware = false;
    bool ResetSettings = false;
    TJobImage Firmware;       // sent and flashed when FlashFirmware
    TJobImage SettingsReset;  // sent when ResetSettings, after a firmware run that succeeded
    // Further attempts after a failure that left the receiver's flash untouched (no greeting, a
    // count that differs, no answer, a line that would not fall quiet): boot mode is entered again
    // and the image sent again from "R". Never after the flash command, a port failure or a cancel.
    int Retries = 0;
};
