// The program's image on ELF systems: the loadable segments of the executable itself, the first
// object the dynamic linker lists.
#include <link.h>

#include <cstdint>

#include "tests/images/ProgramImage.h"

namespace {

struct TSearch {
    uintptr_t Begin;
    uintptr_t End;
    TProgramPlace Place;
};

int LookInProgram(dl_phdr_info* object, size_t, void* data) {
    auto* search = static_cast<TSearch*>(data);
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = begin + segment.p_memsz;
        if (search->Begin >= begin && search->End <= end) {
            search->Place.Inside = true;
            search->Place.InConstantData = (segment.p_flags & PF_W) == 0;
        }
    }
    return 1;  // the program alone, not the libraries after it
}

}  // namespace

TProgramPlace PlaceInProgram(const void* data, size_t size) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    TSearch search{begin, begin + size, {}};
    dl_iterate_phdr(LookInProgram, &search);
    return search.Place;
}
