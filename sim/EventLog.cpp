/*
 * Builds flat JSON events and writes them out as lines. An event's setters append finished fields
 * to one string and return the event, so calls can be chained. Write then joins time, name and
 * those fields into one object and hands the line to a capture vector, a file or both.
 */
#include "EventLog.h"

#include <cerrno>
#include <cstring>

namespace kavrin::sim {
namespace {

void AppendJsonString(std::string& out, const std::string& value) {
    static const char Digits[] = "0123456789abcdef";
    out += '"';
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            // Bytes outside printable ASCII are written as their code point, so
            // the log stays valid JSON whatever arrived on the wire.
            out += "\\u00";
            out += Digits[c >> 4];
            out += Digits[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace

Event::Event(const char* name) : FName(name) {}

// Each field brings its own leading comma, which works because Write puts the event name before
// the fields. The key is copied unescaped, so it must hold no quotes, backslashes or control
// characters.
void Event::Key(const char* key) {
    FFields += ",\"";
    FFields += key;
    FFields += "\":";
}

Event& Event::Text(const char* key, const std::string& value) {
    Key(key);
    AppendJsonString(FFields, value);
    return *this;
}

Event& Event::Int(const char* key, long long value) {
    Key(key);
    FFields += std::to_string(value);
    return *this;
}

Event& Event::Num(const char* key, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    Key(key);
    FFields += buffer;
    return *this;
}

Event& Event::Flag(const char* key, bool value) {
    Key(key);
    FFields += value ? "true" : "false";
    return *this;
}

Event& Event::Hex(const char* key, const void* data, size_t len) {
    static const char Digits[] = "0123456789abcdef";
    Key(key);
    FFields += '"';
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; ++i) {
        FFields += Digits[bytes[i] >> 4];
        FFields += Digits[bytes[i] & 0xF];
    }
    FFields += '"';
    return *this;
}

EventLog::~EventLog() {
    if (FFile != nullptr) std::fclose(FFile);
}

bool EventLog::Open(const std::string& path, std::string& error) {
    FFile = std::fopen(path.c_str(), "w");
    if (FFile == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::Write(double t, const Event& event) {
    // With neither destination set, the event is dropped without an error.
    if (FFile == nullptr && FCapture == nullptr) return;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "{\"t\":%.6f,\"ev\":", t);
    std::string line = stamp;
    AppendJsonString(line, event.Name());
    line += event.Fields();
    line += "}";
    // Captured before the newline is added, so captured lines have none while lines in the file
    // end in one.
    if (FCapture != nullptr) FCapture->push_back(line);
    if (FFile != nullptr) {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), FFile);
        std::fflush(FFile);
    }
}

}  // namespace kavrin::sim
