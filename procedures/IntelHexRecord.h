// Reading an Intel HEX image: its lines, and the bytes a record line spells. Shared by the check
// and the summary, which each decide what to make of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum TIntelHexRecordType : uint8_t {
    DataRecord = 0,
    EndOfFileRecord = 1,
    ExtendedSegmentAddressRecord = 2,
    StartSegmentAddressRecord = 3,
    ExtendedLinearAddressRecord = 4,
    StartLinearAddressRecord = 5,
};

// Count, address (2), type and checksum: the bytes of a record besides its data.
constexpr size_t RecordOverheadBytes = 5;

// 0 to 15 for a hex digit of either case, -1 for any other byte.
int HexDigitValue(uint8_t c);

// One line of an image, without its line end.
struct TImageLine {
    const uint8_t* Text = nullptr;
    size_t Length = 0;
    bool EndsInLf = false;  // false only for the last line of an image without a final LF
    bool EndsInCr = false;  // a CR before the LF (or before the end of the image)
    // A line beginning with ':', as the bootloader counts record lines.
    bool IsRecord() const { return Length > 0 && Text[0] == ':'; }
};

// The lines of an image in order; an image that ends in LF has no empty line after it.
class TImageLineReader {
public:
    TImageLineReader(const uint8_t* data, size_t size) : FData(data), FSize(data != nullptr ? size : 0) {}
    // The next line; false at the end of the image.
    bool Next(TImageLine* line);

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPosition = 0;
};

// The bytes of a record line's text: pairs of hex digits after the ':'. A byte that is not a hex
// digit reads as 0 and an odd last digit is left out; empty when the text is not a record of at
// least one byte. Reuses the vector's room.
void ReadRecordBytes(const TImageLine& line, std::vector<uint8_t>* bytes);

// The type field of a record line's text (":LLAAAATT..."): its value, or -1 when the text is no
// record or too short to hold one. Reads no further than the type.
int RecordTypeOfText(const char* text, size_t length);

// A record's fields, for bytes that hold a whole record (count, address, type, data, checksum).
struct TIntelHexRecord {
    explicit TIntelHexRecord(const std::vector<uint8_t>& bytes) : Bytes(bytes) {}
    // True when the bytes are as many as the count field says.
    bool Complete() const {
        return Bytes.size() >= RecordOverheadBytes && Bytes.size() == Count() + RecordOverheadBytes;
    }
    uint8_t Count() const { return Bytes[0]; }
    uint16_t Address() const { return static_cast<uint16_t>(Bytes[1] * 256u + Bytes[2]); }
    uint8_t Type() const { return Bytes[3]; }
    const uint8_t* Data() const { return Bytes.data() + 4; }
    uint8_t Checksum() const { return Bytes.back(); }

    const std::vector<uint8_t>& Bytes;
};
