#include "LineAssembler.h"

#include <utility>

namespace kavrin::sim {

void LineAssembler::Feed(const uint8_t* data, size_t len, bool heard, std::vector<AssembledLine>& out) {
    for (size_t i = 0; i < len; ++i) {
        const char c = static_cast<char>(data[i]);
        if (!heard) {
            // Noise never ends a line; it spoils the line it lands in.
            garbled_ = true;
            afterCr_ = false;
            continue;
        }
        if (c == '\n' && afterCr_) {
            afterCr_ = false;  // second half of CR LF
            continue;
        }
        if (c == '\r' || c == '\n') {
            Finish(out);
            afterCr_ = (c == '\r');
            continue;
        }
        afterCr_ = false;
        if (overflowed_) continue;
        if (current_.size() >= maxLength_) {
            overflowed_ = true;
            out.push_back(AssembledLine{std::move(current_), garbled_, true});
            current_ = std::string();
            continue;
        }
        current_.push_back(c);
    }
}

void LineAssembler::Finish(std::vector<AssembledLine>& out) {
    if (!overflowed_) out.push_back(AssembledLine{std::move(current_), garbled_, false});
    current_ = std::string();
    garbled_ = false;
    overflowed_ = false;
}

void LineAssembler::Reset() {
    current_ = std::string();
    garbled_ = false;
    overflowed_ = false;
    afterCr_ = false;
}

}  // namespace kavrin::sim
