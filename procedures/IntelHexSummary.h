// What an Intel HEX image carries, in the figures a release engineer compares before sending it:
// its record lines, its data bytes and where they go, its start address and a CRC-32 of its data.
// For images that passed CheckIntelHexImage; a pure function over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Receiver addresses from First to Last, both included.
struct TAddressRange {
    uint32_t First = 0;
    uint32_t Last = 0;
    uint64_t Bytes() const { return uint64_t(Last) - First + 1; }
    bool operator==(const TAddressRange& other) const { return First == other.First && Last == other.Last; }
};

// Where the receiver starts the program: a 32-bit address (record type 05), or a segment and an
// offset (type 03).
struct TStartAddress {
    bool Segmented = false;
    uint32_t Linear = 0;   // when not segmented
    uint16_t Segment = 0;  // when segmented
    uint16_t Offset = 0;
};

struct TIntelHexSummary {
    int32_t RecordLines = 0;  // lines beginning with ':', as the bootloader counts them
    int32_t DataRecords = 0;  // records of type 00 with at least one data byte
    uint64_t DataBytes = 0;
    // Ascending; ranges that touch or overlap are joined. An address written twice counts twice in
    // DataBytes but once here.
    std::vector<TAddressRange> Ranges;
    std::optional<TStartAddress> Start;  // the last start record, if any
    // CRC-32 (the polynomial of zlib and PNG) over the data bytes of the data records, in the order
    // the image sends them.
    uint32_t Crc32 = 0;
};

TIntelHexSummary SummarizeIntelHexImage(const uint8_t* data, size_t size);

// CRC-32 as zlib computes it; pass the previous result to continue over more bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t previous = 0);
