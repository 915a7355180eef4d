// The program's image on Windows: the sections of the executable module as the loader mapped them,
// and its resource directory.
#include <windows.h>

#include <cstdint>

#include "tests/images/ProgramImage.h"

// Reads the headers of the running executable from memory and compares the block with the address
// ranges they give, which are offsets from the module's base. Inside needs one section to hold the
// whole block; InConstantData goes by the resource directory alone, so read-only data elsewhere
// does not count.
TProgramPlace PlaceInProgram(const void* data, size_t size) {
    // A null name asks for the module of the executable that started the process, not of a DLL.
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    const auto* begin = static_cast<const uint8_t*>(data);
    TProgramPlace place;
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
        const uint8_t* sectionBegin = base + section->VirtualAddress;
        const uint8_t* sectionEnd = sectionBegin + section->Misc.VirtualSize;
        if (begin >= sectionBegin && begin + size <= sectionEnd) place.Inside = true;
    }
    const IMAGE_DATA_DIRECTORY& resources = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    const uint8_t* resourcesBegin = base + resources.VirtualAddress;
    place.InConstantData =
        resources.Size != 0 && begin >= resourcesBegin && begin + size <= resourcesBegin + resources.Size;
    return place;
}
