/*
 * Decodes base64 by shifting six bits per character into a small accumulator and taking a byte out
 * whenever eight are held.
 */
#include "procedures/Base64.h"

namespace {

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// "TWE=" has three digits, 19, 22 and 4: the first two give 0x4D with 0110 left over, the third
// completes 0x61 and leaves two zero bits. "TWF=" leaves 01 and is refused. Empty text decodes to
// no bytes, not to a failure.
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two pads are taken off; a further "=" counts as a digit and is refused.
    size_t pads = 0;
    while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
    const size_t digits = text.size() - pads;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int sextet = SextetOf(text[i]);
        if (sextet < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(sextet);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> held));
            bits &= (1u << held) - 1;
        }
    }
    // Bits left over must be zero, so one text has exactly one reading.
    if (bits != 0) return std::nullopt;
    return bytes;
}
