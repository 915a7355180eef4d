/*
 * Keeps programmed bytes in pages created on first write, with one bit per byte marking what was
 * written. Reading, counting and export go by those bits, so a programmed 0x00 differs from an
 * untouched byte. Export walks the pages in address order, gathers neighbouring bytes into a run
 * and turns each run into a record with its checksum.
 */
#include "FlashMemory.h"

#include <cstdio>
#include <vector>

#include "RecordCheck.h"

namespace kavrin::sim {
namespace {

void AppendRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
    char hex[3];
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFFu) + type;
    auto put = [&](unsigned byte) {
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFFu);
        out += hex;
    };
    out += ':';
    put(static_cast<unsigned>(count));
    put(address >> 8);
    put(address & 0xFFu);
    put(type);
    for (size_t i = 0; i < count; ++i) {
        put(data[i]);
        sum += data[i];
    }
    // The checksum makes all bytes of a record add up to 0 modulo 256. The end record sums to 1,
    // which gives FF and the line :00000001FF. The outer mask turns 0x100 into 00 when the sum is
    // 0.
    put((0x100u - (sum & 0xFFu)) & 0xFFu);
    out += "\r\n";
}

}  // namespace

void FlashMemory::Write(uint32_t address, const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        Page& page = FPages[at / PageSize];
        page.bytes[at % PageSize] = data[i];
        page.used.set(at % PageSize);
    }
}

bool FlashMemory::Read(uint32_t address, uint8_t& value) const {
    const auto it = FPages.find(address / PageSize);
    if (it == FPages.end() || !it->second.used.test(address % PageSize)) return false;
    value = it->second.bytes[address % PageSize];
    return true;
}

size_t FlashMemory::ByteCount() const {
    size_t total = 0;
    for (const auto& entry : FPages) total += entry.second.used.count();
    return total;
}

std::string FlashMemory::ToIntelHex() const {
    constexpr size_t RecordBytes = 16;
    std::string out;
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    bool haveUpper = false;
    uint32_t upper = 0;

    auto flush = [&]() {
        if (run.empty()) return;
        // haveUpper forces an address record before the first data record, even when the upper
        // half is 0.
        if (!haveUpper || (runStart >> 16) != upper) {
            upper = runStart >> 16;
            haveUpper = true;
            const uint8_t field[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            AppendRecord(out, ExtendedLinearAddress, 0, field, 2);
        }
        AppendRecord(out, Data, static_cast<uint16_t>(runStart & 0xFFFFu), run.data(), run.size());
        run.clear();
    };

    for (const auto& entry : FPages) {
        for (uint32_t offset = 0; offset < PageSize; ++offset) {
            if (!entry.second.used.test(offset)) continue;
            const uint32_t address = entry.first * PageSize + offset;
            // A run also ends at a 64 KiB boundary, since a data record carries only 16 address
            // bits: bytes 0xFFF8 to 0x10007 become two records of 8 with an address record between
            // them.
            const bool continues = !run.empty() && address == runStart + run.size() && run.size() < RecordBytes &&
                                   (address >> 16) == (runStart >> 16);
            if (!continues) {
                // Must come before runStart moves, because the lambda still reads it for the
                // pending run.
                flush();
                runStart = address;
            }
            run.push_back(entry.second.bytes[offset]);
        }
    }
    flush();
    AppendRecord(out, EndOfFile, 0, nullptr, 0);
    return out;
}

}  // namespace kavrin::sim
