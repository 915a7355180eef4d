/*
 * Reduces both images to the sets of windows their address ranges touch, then looks for a range of
 * the file that leaves the built-in image's set. CheckImageKind fetches the built-in image and
 * words the error; ImageKindMismatch compares and stops at the first range that does not fit. An
 * empty string means acceptance, also when the built-in image has no address ranges.
 */
#include "procedures/ImageKind.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "procedures/IntelHexSummary.h"

namespace {

constexpr uint64_t WindowBytes = uint64_t(1) << ImageKindWindowBits;

// Both ends of a range are inclusive, so one that crosses a boundary yields each window it
// touches: 0x0FFFFFF0-0x10000003 gives windows 0 and 1.
std::set<uint64_t> WindowsOf(const std::vector<TAddressRange>& ranges) {
    std::set<uint64_t> windows;
    for (const TAddressRange& range : ranges)
        for (uint64_t window = range.First >> ImageKindWindowBits; window <= range.Last >> ImageKindWindowBits;
             ++window)
            windows.insert(window);
    return windows;
}

std::string RangeText(uint64_t first, uint64_t last) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08llX-0x%08llX", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(last));
    return text;
}

const char* KindName(const char* type) {
    return std::strcmp(type, SettingsResetImageType) == 0 ? "settings-reset" : "firmware";
}

}  // namespace

std::string ImageKindMismatch(const uint8_t* image, size_t size, const uint8_t* builtIn, size_t builtInSize,
                              const char* kindName) {
    if (builtIn == nullptr || builtInSize == 0) return {};
    const std::set<uint64_t> allowed = WindowsOf(SummarizeIntelHexImage(builtIn, builtInSize).Ranges);
    if (allowed.empty()) return {};
    for (const TAddressRange& range : SummarizeIntelHexImage(image, size).Ranges) {
        const std::set<uint64_t> windows = WindowsOf({range});
        bool inside = true;
        // One window outside the allowed set is enough to fail the range, even if it starts in an
        // allowed one.
        for (const uint64_t window : windows) inside = inside && allowed.count(window) > 0;
        if (inside) continue;
        std::string windowsText;
        for (const uint64_t window : allowed)
            windowsText += (windowsText.empty() ? "" : ", ") +
                           RangeText(window * WindowBytes, window * WindowBytes + WindowBytes - 1);
        return "its data at " + RangeText(range.First, range.Last) +
               " lies outside the address windows of the built-in " + kindName + " image (" + windowsText + ")";
    }
    return {};
}

bool CheckImageKind(const TResourceBlock& image, const char* type, const std::string& path, std::string& error) {
    const TResourceBlock builtIn = FindEmbeddedItem(type);
    // A negative Size counts as 0, since the cast to size_t would make it huge.
    const std::string mismatch =
        ImageKindMismatch(image.Data, image.Size > 0 ? static_cast<size_t>(image.Size) : 0, builtIn.Data,
                          builtIn.Size > 0 ? static_cast<size_t>(builtIn.Size) : 0, KindName(type));
    if (mismatch.empty()) return true;
    error = path + ": " + mismatch + ": this is not a " + KindName(type) + " image";
    return false;
}
