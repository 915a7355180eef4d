// The items on Windows: resources of the running program (procedures/EmbeddedImages.rc.in), each found by
// its type and the name "FIRMWARE". The loaded block lies in the program's own image: it is used
// in place for the rest of the program's life, never copied or released.
#include <windows.h>

#include "procedures/EmbeddedImages.h"

TResourceBlock FindEmbeddedItem(const char* type) {
    if (type == nullptr) return {nullptr, 0};
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, EmbeddedItemName, type);
    if (found == nullptr) return {nullptr, 0};
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    // LockResource only turns the handle into the block's address; nothing is copied.
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return {nullptr, 0};
    return {static_cast<const uint8_t*>(data), static_cast<int32_t>(size)};
}
