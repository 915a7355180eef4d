// The firmware image, the settings-reset image and the release notes travel inside the program.
// Each is found by its type and the name "FIRMWARE" and handed out as a read-only block of the
// program's own memory with its exact size: used in place, never copied, never released.
#pragma once

#include <cstdint>

constexpr const char* FirmwareImageType = "HEXFILE";
constexpr const char* SettingsResetImageType = "FRAMRESET";
constexpr const char* ReleaseNotesType = "RELEASENOTES";
constexpr const char* EmbeddedItemName = "FIRMWARE";

struct TResourceBlock {
    const uint8_t* Data;
    int32_t Size;
};

// The item of the given type; {nullptr, 0} when the program carries none.
TResourceBlock FindEmbeddedItem(const char* type);
