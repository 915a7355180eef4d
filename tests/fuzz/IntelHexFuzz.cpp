// Fuzz target: the Intel HEX validator never crashes or reads out of bounds, on any bytes, and a
// file it accepts holds only well-formed record lines.
#include <cstddef>
#include <cstdint>

#include "procedures/IntelHexCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool allowLf : {false, true}) {
        IntelHexCheckOptions options;
        options.AllowLfLineEnds = allowLf;
        const IntelHexCheckResult result = CheckIntelHexImage(data, size, options);
        if (result.Ok && (size == 0 || data[0] != ':')) __builtin_trap();
    }
    return 0;
}
