/*
 * Checks a record line in stages and stops at the first failure, so a line with several defects
 * reports only the earliest one found. The shape of the text is tested first, then the hex pairs
 * are decoded into a fixed local buffer, and length, checksum, type and data size are judged from
 * those bytes. Data is copied to the result only once every check has passed.
 */
#include "RecordCheck.h"

namespace kavrin::sim {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Data size each fixed-shape record type must have; -1 for any.
int RequiredCount(uint8_t type) {
    switch (type) {
        case EndOfFile: return 0;
        case ExtendedSegmentAddress: return 2;
        case StartSegmentAddress: return 4;
        case ExtendedLinearAddress: return 2;
        case StartLinearAddress: return 4;
        default: return -1;
    }
}

}  // namespace

// On failure the fields decoded so far stay set: a bad checksum leaves count filled in, but
// address, type and data still zero.
RecordCheckResult CheckRecordLine(const char* text, size_t len) {
    // ':' + count(2) + address(4) + type(2) + checksum(2)
    constexpr size_t MinLength = 11;
    RecordCheckResult result;
    if (len == 0 || text[0] != ':') {
        result.error = RecordError::MissingColon;
        return result;
    }
    if (len < MinLength) {
        result.error = RecordError::TooShort;
        return result;
    }
    if ((len - 1) % 2 != 0) {
        result.error = RecordError::OddLength;
        return result;
    }
    const size_t byteCount = (len - 1) / 2;  // count, address x2, type, data..., checksum
    // Must come before the decoding loop, which writes byteCount entries into an array sized for
    // the largest record.
    if (byteCount > 5 + 255) {
        result.error = RecordError::LengthMismatch;
        return result;
    }
    std::array<uint8_t, 5 + 255> bytes{};
    for (size_t i = 0; i < byteCount; ++i) {
        const int hi = HexValue(text[1 + 2 * i]);
        const int lo = HexValue(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) {
            result.error = RecordError::BadHexDigit;
            return result;
        }
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    result.count = bytes[0];
    // A count of 16 needs 21 bytes, which is a line of 43 characters with its colon.
    if (byteCount != 5u + result.count) {
        result.error = RecordError::LengthMismatch;
        return result;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < byteCount; ++i) sum += bytes[i];
    // The checksum byte is part of the sum: for :00000001FF, 01 + FF gives 100 hex, whose low byte
    // is zero.
    if ((sum & 0xFFu) != 0) {
        result.error = RecordError::BadChecksum;
        return result;
    }
    result.address = static_cast<uint16_t>((bytes[1] << 8) | bytes[2]);
    result.type = bytes[3];
    if (result.type > StartLinearAddress) {
        result.error = RecordError::UnknownType;
        return result;
    }
    const int required = RequiredCount(result.type);
    if (required >= 0 && result.count != required) {
        result.error = RecordError::BadTypeLength;
        return result;
    }
    // Data starts after count, address and type; stopping at count leaves the checksum out.
    for (size_t i = 0; i < result.count; ++i) result.data[i] = bytes[4 + i];
    return result;
}

const char* RecordErrorName(RecordError error) {
    switch (error) {
        case RecordError::None: return "none";
        case RecordError::MissingColon: return "missing_colon";
        case RecordError::TooShort: return "too_short";
        case RecordError::OddLength: return "odd_length";
        case RecordError::BadHexDigit: return "bad_hex_digit";
        case RecordError::LengthMismatch: return "length_mismatch";
        case RecordError::BadChecksum: return "bad_checksum";
        case RecordError::UnknownType: return "unknown_type";
        case RecordError::BadTypeLength: return "bad_type_length";
    }
    // Reached only by a value outside the enum.
    return "unknown";
}

}  // namespace kavrin::sim
