// Where a block of memory lies relative to the running program's own image, as the system loaded
// it from the executable: the test that an embedded item is handed out in place, not copied.
#pragma once

#include <cstddef>

struct TProgramPlace {
    bool Inside = false;  // wholly within one part the loader mapped from the executable
    // and within the data that the program only reads: a read-only segment (ELF), the resource
    // directory (Windows, whose linker marks the resource section writable)
    bool InConstantData = false;
};

TProgramPlace PlaceInProgram(const void* data, size_t size);
