#pragma once

#include <ctime>
#include <string>

namespace kavrin::sim {

// "$" + body + "*" + two-digit XOR checksum of the body.
std::string NmeaSentence(const std::string& body);

// Date and time sentence for a UTC time, as a GPS receiver sends once a second.
std::string ZdaSentence(std::time_t utc);

// Free-text sentence, used for the receiver's chatter.
std::string TextSentence(const std::string& text);

}  // namespace kavrin::sim
