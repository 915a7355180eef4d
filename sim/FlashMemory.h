#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kavrin::sim {

// Sparse 32-bit address space of the receiver's flash: only bytes that were
// programmed exist, so a few megabytes cost a few megabytes.
class FlashMemory {
public:
    void Clear() { FPages.clear(); }
    void Write(uint32_t address, const uint8_t* data, size_t len);
    bool Read(uint32_t address, uint8_t& value) const;
    size_t ByteCount() const;

    // Programmed bytes as Intel HEX: extended linear address records where the
    // upper 16 bits change, up to 16 data bytes a record, EOF last; CR LF ends.
    std::string ToIntelHex() const;

private:
    static constexpr uint32_t PageSize = 256;
    struct Page {
        std::array<uint8_t, PageSize> bytes{};
        std::bitset<PageSize> used;
    };
    std::map<uint32_t, Page> FPages;  // keyed by address / PageSize
};

}  // namespace kavrin::sim
