#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavrin::sim::test {

// A firmware-like Intel HEX image: `dataRecords` records of 16 bytes from
// `base` on (with extended linear address records where needed), then EOF.
// Lines have no line end.
std::vector<std::string> MakeImageLines(uint32_t base, size_t dataRecords);

// The lines joined with CR LF ends, as the upgrade tool sends them.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Address -> byte of the data records in Intel HEX text (CR LF or LF ends).
std::map<uint32_t, uint8_t> DecodeIntelHex(const std::string& text);

}  // namespace kavrin::sim::test
