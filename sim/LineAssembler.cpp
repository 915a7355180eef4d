/*
 * Turns chunks of bytes into lines with a small state machine whose state lasts between calls, so
 * a line or a CR LF pair may be split across chunks.
 */
#include "LineAssembler.h"

#include <utility>

namespace kavrin::sim {

void LineAssembler::Feed(const uint8_t* data, size_t len, bool heard, std::vector<AssembledLine>& out) {
    for (size_t i = 0; i < len; ++i) {
        const char c = static_cast<char>(data[i]);
        if (!heard) {
            // Noise never ends a line; it spoils the line it lands in.
            FGarbled = true;
            FAfterCr = false;
            continue;
        }
        if (c == '\n' && FAfterCr) {
            FAfterCr = false;  // second half of CR LF
            continue;
        }
        if (c == '\r' || c == '\n') {
            Finish(out);
            FAfterCr = (c == '\r');
            continue;
        }
        FAfterCr = false;
        if (FOverflowed) continue;
        // Tested only when another byte arrives: with a cap of 4, "abcd" and a line end give a
        // normal line, but "abcde" is reported as an overlong "abcd".
        if (FCurrent.size() >= FMaxLength) {
            FOverflowed = true;
            out.push_back(AssembledLine{std::move(FCurrent), FGarbled, true});
            FCurrent = std::string();
            continue;
        }
        FCurrent.push_back(c);
    }
}

void LineAssembler::Finish(std::vector<AssembledLine>& out) {
    // Feed has already reported an overlong line, so its end only clears the state.
    if (!FOverflowed) out.push_back(AssembledLine{std::move(FCurrent), FGarbled, false});
    FCurrent = std::string();
    FGarbled = false;
    FOverflowed = false;
}

// Drops a partly received line without reporting it.
void LineAssembler::Reset() {
    FCurrent = std::string();
    FGarbled = false;
    FOverflowed = false;
    FAfterCr = false;
}

}  // namespace kavrin::sim
