#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Checks one Intel HEX record line. A pure function of its input, with no
// allocation, so it can be fed arbitrary bytes (fuzzing) without harm.

namespace kavrin::sim {

enum class RecordError {
    None,
    MissingColon,    // does not start with ':'
    TooShort,        // fewer characters than the smallest record
    OddLength,       // hex part has an odd number of digits
    BadHexDigit,     // a character that is not a hex digit
    LengthMismatch,  // byte-count field disagrees with the line length
    BadChecksum,     // bytes do not sum to zero
    UnknownType,     // record type above 05
    BadTypeLength,   // wrong data size for its type (e.g. type 04 with 3 bytes)
};

enum RecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

struct RecordCheckResult {
    RecordError error = RecordError::None;
    uint8_t type = 0;
    uint16_t address = 0;
    uint8_t count = 0;  // data bytes
    std::array<uint8_t, 255> data{};

    bool Ok() const { return error == RecordError::None; }
};

// `text` is the line without its line end.
RecordCheckResult CheckRecordLine(const char* text, size_t len);

inline bool IsValidRecordLine(const char* text, size_t len) { return CheckRecordLine(text, len).Ok(); }

// Short snake_case name for logs, e.g. "bad_checksum".
const char* RecordErrorName(RecordError error);

}  // namespace kavrin::sim
