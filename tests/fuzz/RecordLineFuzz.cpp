// Fuzz target: the simulated receiver's record-line checker never crashes on any wire bytes.
#include <cstddef>
#include <cstdint>

#include "sim/RecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool ok = CheckRecordLine(reinterpret_cast<const char*>(data), size);
    if (ok && (size == 0 || data[0] != ':')) __builtin_trap();
    return 0;
}
