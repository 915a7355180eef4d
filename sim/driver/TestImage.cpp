/*
 * Builds Intel HEX images for the tests and turns such text back into a map from address to byte.
 * MakeImageLines() composes its lines with Record(), which adds the checksum, and JoinCrLf() gives
 * them their ends. DecodeIntelHex() goes the other way, carrying the upper address half from one
 * record to the next.
 */
#include "TestImage.h"

#include <cstdio>
#include <sstream>

#include "RecordCheck.h"

namespace kavrin::sim::test {
namespace {

std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    std::string line = ":";
    char hex[3];
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    auto put = [&](unsigned byte) {
        std::snprintf(hex, sizeof hex, "%02X", byte & 0xFFu);
        line += hex;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8);
    put(address & 0xFFu);
    put(type);
    for (const uint8_t byte : data) {
        put(byte);
        sum += byte;
    }
    // The checksum brings the sum of all bytes to 0 modulo 256. The end record sums to 1, so it
    // gets FF; a sum ending in 00 gives 0x100, which put() cuts to 00.
    put(0x100u - (sum & 0xFFu));
    return line;
}

}  // namespace

std::vector<std::string> MakeImageLines(uint32_t base, size_t dataRecords) {
    std::vector<std::string> lines;
    bool haveUpper = false;
    uint32_t upper = 0;
    for (size_t i = 0; i < dataRecords; ++i) {
        const uint32_t address = base + static_cast<uint32_t>(i * 16);
        // haveUpper forces an address record first even when the upper half is 0. From 0x8000FFF0
        // the second data record lies at 0x80010000, so another address record precedes it.
        if (!haveUpper || (address >> 16) != upper) {
            upper = address >> 16;
            haveUpper = true;
            lines.push_back(
                Record(ExtendedLinearAddress, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)}));
        }
        std::vector<uint8_t> data(16);
        for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(i * 31 + k * 7 + 1);
        lines.push_back(Record(Data, static_cast<uint16_t>(address & 0xFFFFu), data));
    }
    lines.push_back(Record(EndOfFile, 0, {}));
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::map<uint32_t, uint8_t> DecodeIntelHex(const std::string& text) {
    std::map<uint32_t, uint8_t> bytes;
    std::istringstream in(text);
    std::string line;
    uint32_t base = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const RecordCheckResult record = CheckRecordLine(line.data(), line.size());
        // Lines that fail the check are left out of the map without any report.
        if (!record.Ok()) continue;
        if (record.type == ExtendedLinearAddress) {
            base = static_cast<uint32_t>((record.data[0] << 8) | record.data[1]) << 16;
        } else if (record.type == Data) {
            for (size_t i = 0; i < record.count; ++i) bytes[base + record.address + i] = record.data[i];
        }
    }
    return bytes;
}

}  // namespace kavrin::sim::test
