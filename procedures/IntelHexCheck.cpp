#include "procedures/IntelHexCheck.h"

#include <algorithm>
#include <vector>

#include "procedures/IntelHexRecord.h"

namespace {

std::string HexByte(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// A byte as a reader of the message can recognise it: 'G', or byte 0x00 when not printable.
std::string ShownByte(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    return "byte " + HexByte(c);
}

// Nothing but blanks: what an editor leaves after the last line.
bool IsBlankLine(const TImageLine& line) {
    for (size_t i = 0; i < line.Length; ++i)
        if (line.Text[i] != ' ' && line.Text[i] != '\t' && line.Text[i] != '\r') return false;
    return true;
}

IntelHexCheckResult Failure(int32_t line, int32_t recordLines, const std::string& what) {
    IntelHexCheckResult result;
    result.Line = line;
    result.RecordLines = recordLines;
    result.Message = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
    return result;
}

// One line's text, without its line end: ':' then pairs of hex digits. Returns an empty string
// when the record is sound, else what is wrong with it. bytes is room for the record's bytes.
std::string CheckRecord(const TImageLine& line, int maxDataBytes, std::vector<uint8_t>& bytes, uint8_t& type) {
    const uint8_t* text = line.Text;
    const size_t length = line.Length;
    if (length == 0) return "empty line";
    if (text[0] != ':') return "does not start with ':' (starts with " + ShownByte(text[0]) + ")";
    for (size_t i = 1; i < length; ++i) {
        if (HexDigitValue(text[i]) < 0)
            return ShownByte(text[i]) + " in column " + std::to_string(i + 1) + " is not a hex digit";
    }
    const size_t digits = length - 1;
    if (digits % 2 != 0) return "odd number of hex digits (" + std::to_string(digits) + ")";
    if (digits < 2 * RecordOverheadBytes)
        return "record too short: " + std::to_string(digits) + " hex digits, at least 10";

    ReadRecordBytes(line, &bytes);
    const TIntelHexRecord record(bytes);
    const size_t declared = record.Count();
    const size_t held = bytes.size() - RecordOverheadBytes;
    if (declared != held)
        return "length field says " + std::to_string(declared) + " data bytes, the line holds " + std::to_string(held);
    if (declared > static_cast<size_t>(maxDataBytes))
        return "record holds " + std::to_string(declared) + " data bytes, at most " + std::to_string(maxDataBytes) +
               " allowed";

    unsigned sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
    const unsigned found = record.Checksum();
    if (found != expected) return "checksum is " + HexByte(found) + ", expected " + HexByte(expected);

    type = record.Type();
    const unsigned address = record.Address();
    switch (type) {
        case DataRecord: return {};
        case EndOfFileRecord:
            if (declared != 0 || address != 0) return "end record must be :00000001FF";
            return {};
        case ExtendedSegmentAddressRecord:
        case ExtendedLinearAddressRecord:
        case StartSegmentAddressRecord:
        case StartLinearAddressRecord: {
            const size_t wanted = (type == ExtendedSegmentAddressRecord || type == ExtendedLinearAddressRecord) ? 2 : 4;
            if (declared != wanted || address != 0)
                return "record type " + HexByte(type) + " must carry " + std::to_string(wanted) +
                       " data bytes at address 0000";
            return {};
        }
        default: return "unknown record type " + HexByte(type);
    }
}

}  // namespace

IntelHexCheckResult CheckIntelHexImage(const uint8_t* data, size_t size, const IntelHexCheckOptions& options) {
    if (data == nullptr || size == 0) return Failure(0, 0, "image is empty");
    if (size > MaxIntelHexImageBytes)
        return Failure(0, 0,
                       "image is " + std::to_string(size) + " bytes, at most " + std::to_string(MaxIntelHexImageBytes) +
                           " can be uploaded");
    const int maxDataBytes = std::clamp(options.MaxDataBytes, 0, 255);

    int32_t line = 0;
    int32_t recordLines = 0;
    bool endSeen = false;
    bool dataSeen = false;
    TImageLineReader lines(data, size);
    TImageLine text;
    std::vector<uint8_t> bytes;
    while (lines.Next(&text)) {
        ++line;
        if (endSeen) {
            // Blank lines after the end are harmless; the upload leaves them out.
            if (IsBlankLine(text)) continue;
            return Failure(line, recordLines, "data after the end record");
        }

        if (text.IsRecord()) ++recordLines;
        uint8_t type = 0xFF;
        const std::string fault = CheckRecord(text, maxDataBytes, bytes, type);
        if (!fault.empty()) return Failure(line, recordLines, fault);

        if (!text.EndsInLf) {
            return Failure(
                line, recordLines,
                text.EndsInCr ? "CR without LF at the end of the image" : "no CR LF at the end of the image");
        }
        if (!text.EndsInCr && !options.AllowLfLineEnds) return Failure(line, recordLines, "line ends in LF without CR");

        endSeen = type == EndOfFileRecord;
        // A sound record's text is ':' and two digits for each of its overhead and data bytes.
        if (type == DataRecord && text.Length > 1 + 2 * RecordOverheadBytes) dataSeen = true;
    }
    if (!endSeen) return Failure(line, recordLines, "the image ends without the end record :00000001FF");
    // Such an image would have the receiver erase its flash and write nothing back.
    if (!dataSeen) return Failure(0, recordLines, NoDataMessage);

    IntelHexCheckResult result;
    result.Ok = true;
    result.RecordLines = recordLines;
    return result;
}
