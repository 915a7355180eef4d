// The items on ELF platforms: the assembler file generated from procedures/EmbeddedImages.S.in
// places each file's bytes in read-only data with its exact size beside them; this table finds
// them by type and name, the way the resource calls do on Windows.
#include <cstddef>

#include "procedures/EmbeddedImages.h"

extern "C" {
extern const uint8_t kavrin_embedded_firmware[];
extern const uint32_t kavrin_embedded_firmware_size;
extern const uint8_t kavrin_embedded_framreset[];
extern const uint32_t kavrin_embedded_framreset_size;
extern const uint8_t kavrin_embedded_releasenotes[];
extern const uint32_t kavrin_embedded_releasenotes_size;
}

namespace {

struct TEmbeddedItem {
    const char* Type;
    const char* Name;
    const uint8_t* Data;
    const uint32_t* Size;
};

const TEmbeddedItem EmbeddedItems[] = {
    {FirmwareImageType, EmbeddedItemName, kavrin_embedded_firmware, &kavrin_embedded_firmware_size},
    {SettingsResetImageType, EmbeddedItemName, kavrin_embedded_framreset, &kavrin_embedded_framreset_size},
    {ReleaseNotesType, EmbeddedItemName, kavrin_embedded_releasenotes, &kavrin_embedded_releasenotes_size},
};

// Resource types and names compare without regard to ASCII case, as they do on Windows.
bool SameResourceName(const char* a, const char* b) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
    }
    return *a == *b;
}

TResourceBlock FindItem(const char* name, const char* type) {
    for (const TEmbeddedItem& item : EmbeddedItems) {
        if (SameResourceName(item.Name, name) && SameResourceName(item.Type, type))
            return {item.Data, static_cast<int32_t>(*item.Size)};
    }
    return {nullptr, 0};
}

}  // namespace

TResourceBlock FindEmbeddedItem(const char* type) {
    if (type == nullptr) return {nullptr, 0};
    return FindItem(EmbeddedItemName, type);
}
