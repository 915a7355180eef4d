// What the serial line carried while the program listened, in terms a field engineer can act on:
// nothing, bytes that formed no lines, lines of text that were not the bootloader's greeting, or
// the greeting itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/ReceptionTap.h"

// The bootloader's greeting is a line that begins with "+" and holds more than 10 characters.
constexpr size_t ShortestGreeting = 11;

// The most bytes of the first other line that are kept to quote it.
constexpr size_t FirstLineKeptBytes = 80;

enum class TLineHeardKind { Nothing, BytesWithoutLines, OtherLines, Greeting };

struct TLineHeard {
    TLineHeardKind Kind = TLineHeardKind::Nothing;
    uint32_t Bytes = 0;            // bytes received while listening
    uint32_t Lines = 0;            // non-empty lines of text received, the greeting included
    std::string FirstLine;         // first non-empty line that was not the bootloader's greeting, at most 80 bytes
    uint32_t FirstLineLength = 0;  // that line's whole length (FirstLine keeps at most 80 bytes of it)
};

// "$GPZDA,..." or "!AIVDM,...": a start character, an address of capitals and digits, a comma.
bool IsNmeaSentence(const std::string& line);

// Plain words for what the line carried, one sentence without a final full stop, e.g.
// "nothing at all: check the cable, power and port". It reads on after "the line carried ".
std::string DescribeLineHeard(const TLineHeard& heard);

// The same for a line listened to without sending anything (ProbeLine): no reset was sent, so NMEA
// sentences say only that the receiver runs its application.
std::string DescribeProbedLine(const TLineHeard& heard);

// The same for what answered the one "?" a probe sends at the end: the greeting reads "a receiver
// waiting in its bootloader answered".
std::string DescribePolledLine(const TLineHeard& heard);

// A line quoted for a terminal or a log: in double quotes, printable ASCII as it is, a quote or a
// backslash escaped with a backslash, every other byte as \xHH; at most maxBytes bytes of the line,
// then "..." when more followed (wholeLength, when larger than line.size(), is the length of the
// line that line was cut from).
std::string QuoteLine(const std::string& line, size_t wholeLength, size_t maxBytes);

// Turns the bytes read from the line into a TLineHeard, one byte at a time. A line ends at CR or LF,
// as for reply reception. A line counts as text when at least three quarters of its bytes are
// printable: bytes read at a rate other than the sender's come out mostly unprintable, with an
// occasional line end, and are noise rather than lines. Reply reception can hand it what it reads.
class TLineListener final : public TReceptionTap {
public:
    explicit TLineListener(TLineHeard& heard) : FHeard(heard) {}

    void Heard(uint8_t byte) override;
    void Heard(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) Heard(bytes[i]);
    }

private:
    void LineEnded();

    TLineHeard& FHeard;
    std::string FLine;       // the first bytes of the line being received
    size_t FLineLength = 0;  // its length so far
    size_t FPrintable = 0;   // its printable bytes so far
};
