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
    FPosition = lineEnd + 1;
    return true;
}

void ReadRecordBytes(const TImageLine& line, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (line.Length < 3 || line.Text[0] != ':') return;
    auto digit = [](uint8_t c) {
        const int value = HexDigitValue(c);
        return value < 0 ? 0 : value;
    };
    for (size_t i = 1; i + 1 < line.Length; i += 2)
        bytes->push_back(static_cast<uint8_t>(digit(line.Text[i]) * 16 + digit(line.Text[i + 1])));
}
