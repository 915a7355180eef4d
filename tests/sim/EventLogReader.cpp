/*
 * Reads an event log with one JSON-like object per line and looks fields up by searching the raw
 * text for the quoted key, with no real parsing.
 */
#include "EventLogReader.h"

#include <cstdlib>
#include <fstream>

namespace kavrin::sim::test {

bool LoggedEvent::Has(const std::string& key) const { return raw_.find("\"" + key + "\":") != std::string::npos; }

std::string LoggedEvent::Get(const std::string& key) const {
    const std::string marker = "\"" + key + "\":";
    size_t at = raw_.find(marker);
    if (at == std::string::npos) return std::string();
    at += marker.size();
    if (at < raw_.size() && raw_[at] == '"') {
        std::string value;
        for (size_t i = at + 1; i < raw_.size() && raw_[i] != '"'; ++i) {
            // Keeps the backslash and steps past it, so an escaped quote does not end the value;
            // escapes are returned undecoded.
            if (raw_[i] == '\\' && i + 1 < raw_.size()) value += raw_[i++];
            value += raw_[i];
        }
        return value;
    }
    const size_t end = raw_.find_first_of(",}", at);
    return raw_.substr(at, end - at);
}

// A missing key, or text that is no number, gives 0.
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
