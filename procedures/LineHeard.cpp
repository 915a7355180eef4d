/*
 * Sorts the bytes of a serial line into lines, keeps a verdict on them and puts that verdict into
 * words. The listener gathers one line at a time and judges it at its line end, writing into a
 * record that the caller owns. The describing functions share one wording and differ in what they
 * conclude from NMEA sentences or from a greeting. Bytes after the last line end count as bytes
 * but never as a line.
 */
#include "procedures/LineHeard.h"

#include <cctype>
#include <cstdio>

namespace {
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

bool IsPrintable(uint8_t byte) { return byte >= 32 && byte < 127; }

std::string Counted(uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
}  // namespace

bool IsNmeaSentence(const std::string& line) {
    if (line.empty() || (line[0] != '$' && line[0] != '!')) return false;
    size_t address = 1;
    // The cast matters: the character tests are undefined for negative values, which noise bytes
    // can give where char is signed.
    while (address < line.size() && (std::isupper(static_cast<unsigned char>(line[address])) ||
                                     std::isdigit(static_cast<unsigned char>(line[address]))))
        ++address;
    const size_t length = address - 1;
    // The comma must be there, not just the end of the line. For "$GPZDA," address stops at 6, so
    // the length is 5.
    return length >= 3 && length <= 10 && address < line.size() && line[address] == ',';
}

std::string QuoteLine(const std::string& line, size_t wholeLength, size_t maxBytes) {
    std::string quoted = "\"";
    // The limit counts bytes of the line, not of the output, where one byte can take four
    // characters, as 7 does in \x07.
    const size_t shown = line.size() < maxBytes ? line.size() : maxBytes;
    for (size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<uint8_t>(line[i]);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (IsPrintable(byte)) {
            quoted += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        }
    }
    quoted += '"';
    // The second test covers a line cut before it came here: with 80 bytes kept of 200, all 80 are
    // shown and the dots still follow.
    if (shown < line.size() || wholeLength > line.size()) quoted += "...";
    return quoted;
}

namespace {
std::string Describe(const TLineHeard& heard, const char* nmeaMeans) {
    switch (heard.Kind) {
        case TLineHeardKind::Nothing: return "nothing at all: check the cable, power and port";
        case TLineHeardKind::BytesWithoutLines:
            return Counted(heard.Bytes, "byte that formed no line", "bytes that formed no lines") +
                   ": another rate, or noise";
        case TLineHeardKind::OtherLines: {
            std::string text = Counted(heard.Lines, "line that was not the bootloader's greeting",
                                       "lines that were not the bootloader's greeting");
            // No greeting has been heard in this case, so the count covers other lines only and
            // the quoted line is the first of them.
            text += heard.Lines == 1 ? ": " : ", the first ";
            text += QuoteLine(heard.FirstLine, heard.FirstLineLength, FirstLineKeptBytes);
            if (IsNmeaSentence(heard.FirstLine)) text += nmeaMeans;
            return text;
        }
        case TLineHeardKind::Greeting: return "the bootloader's greeting";
    }
    return "";
}
}  // namespace

void TLineListener::Heard(uint8_t byte) {
    // The record was cleared for a new run: a line begun before belongs to the old one.
    if (FHeard.Bytes == 0) {
        FLine.clear();
        FLineLength = 0;
        FPrintable = 0;
    }
    ++FHeard.Bytes;
    if (FHeard.Kind == TLineHeardKind::Nothing) FHeard.Kind = TLineHeardKind::BytesWithoutLines;
    if (byte == CR || byte == LF) {
        LineEnded();
        return;
    }
    // Only the stored text is capped; the length and printable count go on, so the whole line is
    // judged and not just its first 80 bytes.
    if (FLine.size() < FirstLineKeptBytes) FLine.push_back(static_cast<char>(byte));
    ++FLineLength;
    if (IsPrintable(byte) || byte == '\t') ++FPrintable;
}

void TLineListener::LineEnded() {
    const size_t length = FLineLength;
    // The length test comes first and also guarantees that FLine has a first byte to look at.
    const bool greeting = length >= ShortestGreeting && FLine[0] == '+';
    // Three quarters in whole numbers: a line of 8 bytes needs 6 printable ones. Length 0 is ruled
    // out, so the LF of a CR LF pair adds no empty line.
    const bool text = length > 0 && FPrintable * 4 >= length * 3;
    if (greeting || text) ++FHeard.Lines;
    if (greeting) {
        FHeard.Kind = TLineHeardKind::Greeting;
    } else if (text) {
        if (FHeard.FirstLine.empty()) {
            FHeard.FirstLine = FLine;
            FHeard.FirstLineLength = static_cast<uint32_t>(length);
        }
        // A greeting once heard stays the verdict, whatever text follows it.
        if (FHeard.Kind != TLineHeardKind::Greeting) FHeard.Kind = TLineHeardKind::OtherLines;
    }
    FLine.clear();
    FLineLength = 0;
    FPrintable = 0;
}

std::string DescribeLineHeard(const TLineHeard& heard) {
    return Describe(heard, ": NMEA sentences, so the receiver runs its application and did not take the reset");
}

std::string DescribePolledLine(const TLineHeard& heard) {
    if (heard.Kind == TLineHeardKind::Greeting) return "a receiver waiting in its bootloader answered";
    return DescribeProbedLine(heard);
}

std::string DescribeProbedLine(const TLineHeard& heard) {
    return Describe(heard, ": NMEA sentences, so the receiver runs its application");
}
