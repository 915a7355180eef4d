/*
 * Builds the checksummed text lines the simulated receiver sends: the two sentence writers fill in
 * a body and hand it to NmeaSentence for framing.
 */
#include "Nmea.h"

#include <cstdio>

namespace kavrin::sim {

std::string NmeaSentence(const std::string& body) {
    unsigned sum = 0;
    // Body "AB" gives 0x41 ^ 0x42 = 0x03, hence "$AB*03".
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum & 0xFFu);
    return "$" + body + tail;
}

std::string ZdaSentence(std::time_t utc) {
    std::tm tm{};
    gmtime_r(&utc, &tm);
    char body[64];
    std::snprintf(body, sizeof body, "GPZDA,%02d%02d%02d.00,%02d,%02d,%04d,00,00", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return NmeaSentence(body);
}

std::string TextSentence(const std::string& text) { return NmeaSentence("GPTXT,01,01,02," + text); }

}  // namespace kavrin::sim
