#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrin::sim {

struct AssembledLine {
    std::string text;       // without its line end
    bool garbled = false;   // noise arrived while it was being received
    bool overlong = false;  // hit the length cap: text is the first part only
};

// Splits received bytes into lines ended by CR LF, CR or LF. Memory stays
// bounded on endless input: a line that reaches the cap is reported once, as
// overlong, and the rest of it up to its line end is discarded.
class LineAssembler {
public:
    static constexpr size_t DefaultMaxLength = size_t{64} * 1024;

    explicit LineAssembler(size_t maxLength = DefaultMaxLength) : FMaxLength(maxLength) {}

    // `heard` false: the bytes were noise to the receiver (wrong rate or frame).
    void Feed(const uint8_t* data, size_t len, bool heard, std::vector<AssembledLine>& out);
    void Reset();
    // Bytes of the line being received that are held; never more than the cap.
    size_t PendingBytes() const { return FCurrent.size(); }

private:
    void Finish(std::vector<AssembledLine>& out);

    size_t FMaxLength;
    std::string FCurrent;
    bool FGarbled = false;
    bool FOverflowed = false;
    bool FAfterCr = false;
};

}  // namespace kavrin::sim
