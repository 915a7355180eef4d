/*
 * Cuts an image into lines and decodes their hex digits, leaving the judgement of a record to the
 * caller. Each line's Text points into the reader's data, so it is usable only while that data
 * exists.
 */
#include "procedures/IntelHexRecord.h"

int HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool TImageLineReader::Next(TImageLine* line) {
    if (FPosition >= FSize) return false;
    size_t lineEnd = FPosition;
    while (lineEnd < FSize && FData[lineEnd] != '\n') ++lineEnd;
    line->Text = FData + FPosition;
    line->EndsInLf = lineEnd < FSize;
    line->EndsInCr = lineEnd > FPosition && FData[lineEnd - 1] == '\r';
    line->Length = lineEnd - FPosition - (line->EndsInCr ? 1 : 0);
    // After a last line without LF this is FSize + 1, which the >= test above still takes as the
    // end.
    FPosition = lineEnd + 1;
    return true;
}

void ReadRecordBytes(const TImageLine& line, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (line.Length < 3 || line.Text[0] != ':') return;
    // A bad digit counts as 0 and an unpaired last digit is dropped: ":0G1" gives the single byte
    // 0x00.
    auto digit = [](uint8_t c) {
        const int value = HexDigitValue(c);
        return value < 0 ? 0 : value;
    };
    for (size_t i = 1; i + 1 < line.Length; i += 2)
        bytes->push_back(static_cast<uint8_t>(digit(line.Text[i]) * 16 + digit(line.Text[i + 1])));
}

int RecordTypeOfText(const char* text, size_t length) {
    constexpr size_t TypeAt = 7;  // after ':', the count (2 digits) and the address (4)
    if (text == nullptr || length < TypeAt + 2 || text[0] != ':') return -1;
    const int high = HexDigitValue(static_cast<uint8_t>(text[TypeAt]));
    const int low = HexDigitValue(static_cast<uint8_t>(text[TypeAt + 1]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}
