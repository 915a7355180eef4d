/*
 * Turns a log file into one LoggedEvent per non-empty line and finds fields by searching the raw
 * text for the quoted key and its colon.
 */
#include "EventLogReader.h"

#include <cstdlib>
#include <fstream>

namespace kavrin::sim::test {

bool LoggedEvent::Has(const std::string& key) const { return FRaw.find("\"" + key + "\":") != std::string::npos; }

std::string LoggedEvent::Get(const std::string& key) const {
    const std::string marker = "\"" + key + "\":";
    size_t at = FRaw.find(marker);
    if (at == std::string::npos) return std::string();
    at += marker.size();
    if (at < FRaw.size() && FRaw[at] == '"') {
        std::string value;
        for (size_t i = at + 1; i < FRaw.size() && FRaw[i] != '"'; ++i) {
            // Takes the backslash and the character after it together, so an escaped quote does
            // not end the value.
            if (FRaw[i] == '\\' && i + 1 < FRaw.size()) value += FRaw[i++];
            value += FRaw[i];
        }
        return value;
    }
    const size_t end = FRaw.find_first_of(",}", at);
    return FRaw.substr(at, end - at);
}

// A missing key gives an empty string, which strtoll reads as 0.
long long LoggedEvent::Int(const std::string& key) const { return std::strtoll(Get(key).c_str(), nullptr, 10); }

std::vector<LoggedEvent> ReadEvents(const std::string& path) {
    std::vector<LoggedEvent> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) events.emplace_back(line);
    }
    return events;
}

}  // namespace kavrin::sim::test
