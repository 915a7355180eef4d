/*
 * Boils an image down to counts, address ranges, a start address and a checksum in one pass over
 * its lines. Each line's bytes are viewed as a record, whose type decides whether it moves the
 * base address, adds data or sets the start. Data feeds the running CRC in image order and a list
 * of runs, which is sorted and merged after the last line. A line without a whole record adds at
 * most to the record line count.
 */
#include "procedures/IntelHexSummary.h"

#include <algorithm>
#include <array>

#include "procedures/IntelHexRecord.h"

namespace {

constexpr uint64_t AddressSpace = uint64_t(1) << 32;

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // The polynomial is written bit-reversed because the low bit is taken first; Crc32 has to
        // shift right as well to match this table.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Joins a run of data to the ranges, extending the last one when the run follows straight on
// (the usual case: records in address order).
void AddRun(std::vector<TAddressRange>& ranges, uint64_t first, uint64_t count) {
    // Takes two turns when a run crosses the top: 16 bytes at 0xFFFFFFF8 become 0xFFFFFFF8 to
    // 0xFFFFFFFF, then 0 to 7.
    while (count > 0) {
        // A run past the top of the address space wraps to 0, as the receiver's addresses do.
        const uint64_t start = first % AddressSpace;
        const uint64_t here = std::min(count, AddressSpace - start);
        const auto last = static_cast<uint32_t>(start + here - 1);
        // Compared in 64 bits: after a Last of 0xFFFFFFFF the sum is 2^32, which no start equals,
        // so a wrapped piece opens its own range.
        if (!ranges.empty() && uint64_t(ranges.back().Last) + 1 == start)
            ranges.back().Last = last;
        else
            ranges.push_back({static_cast<uint32_t>(start), last});
        first = start + here;
        count -= here;
    }
}

std::vector<TAddressRange> Joined(std::vector<TAddressRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TAddressRange& a, const TAddressRange& b) { return a.First < b.First; });
    std::vector<TAddressRange> joined;
    for (const TAddressRange& range : ranges) {
        // Sorting by First means only the last joined range can meet the next one. The larger Last
        // is kept because a range may lie inside its predecessor: 0-31 followed by 8-11 stays
        // 0-31.
        if (!joined.empty() && uint64_t(range.First) <= uint64_t(joined.back().Last) + 1)
            joined.back().Last = std::max(joined.back().Last, range.Last);
        else
            joined.push_back(range);
    }
    return joined;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t previous) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    // Inverting on entry undoes the inversion on return, so a previous result continues as if the
    // bytes had come in one call.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

TIntelHexSummary SummarizeIntelHexImage(const uint8_t* data, size_t size) {
    TIntelHexSummary summary;
    std::vector<TAddressRange> runs;
    uint64_t base = 0;  // from the last extended address record
    TImageLineReader lines(data, size);
    TImageLine line;
    std::vector<uint8_t> bytes;
    while (lines.Next(&line)) {
        if (line.IsRecord()) ++summary.RecordLines;

        ReadRecordBytes(line, &bytes);
        // The record only refers to bytes, which the next line overwrites; its fields may be read
        // only once Complete has confirmed the size.
        const TIntelHexRecord record(bytes);
        if (record.Complete()) {
            const uint8_t count = record.Count();
            const uint32_t offset = record.Address();
            const uint8_t* payload = record.Data();
            switch (record.Type()) {
                case DataRecord:
                    if (count == 0) break;
                    ++summary.DataRecords;
                    summary.DataBytes += count;
                    summary.Crc32 = Crc32(payload, count, summary.Crc32);
                    AddRun(runs, base + offset, count);
                    break;
                case ExtendedSegmentAddressRecord:
                    if (count == 2) base = (payload[0] * 256u + payload[1]) * uint64_t(16);
                    break;
                case ExtendedLinearAddressRecord:
                    // The base holds until another extended address record replaces it: payload 08
                    // 00 gives 0x08000000, and offset 0x0100 then lands at 0x08000100.
                    if (count == 2) base = (payload[0] * 256u + payload[1]) * uint64_t(65536);
                    break;
                case StartSegmentAddressRecord:
                    if (count == 4) {
                        TStartAddress start;
                        start.Segmented = true;
                        start.Segment = static_cast<uint16_t>(payload[0] * 256u + payload[1]);
                        start.Offset = static_cast<uint16_t>(payload[2] * 256u + payload[3]);
                        summary.Start = start;
                    }
                    break;
                case StartLinearAddressRecord:
                    if (count == 4) {
                        TStartAddress start;
                        start.Linear = (uint32_t(payload[0]) << 24) | (uint32_t(payload[1]) << 16) |
                                       (uint32_t(payload[2]) << 8) | payload[3];
                        summary.Start = start;
                    }
                    break;
                default: break;
            }
        }
    }
    summary.Ranges = Joined(std::move(runs));
    return summary;
}
