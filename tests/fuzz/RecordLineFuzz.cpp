// Fuzz target: the simulated receiver's record-line checker never crashes on any wire bytes, and
// what it accepts is a ':' line whose data fits the record.
#include <cstddef>
#include <cstdint>

#include "sim/RecordCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto result = kavrin::sim::CheckRecordLine(reinterpret_cast<const char*>(data), size);
    if (result.Ok() && (size == 0 || data[0] != ':' || size != 11u + 2u * result.count)) __builtin_trap();
    return 0;
}
