#include "EventLog.h"

#include <cerrno>
#include <cstring>

namespace kavrin::sim {
namespace {

void AppendJsonString(std::string& out, const std::string& value) {
    static const char kDigits[] = "0123456789abcdef";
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
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace

Event::Event(const char* name) : name_(name) {}

void Event::Key(const char* key) {
    fields_ += ",\"";
    fields_ += key;
    fields_ += "\":";
}

Event& Event::Text(const char* key, const std::string& value) {
    Key(key);
    AppendJsonString(fields_, value);
    return *this;
}

Event& Event::Int(const char* key, long long value) {
    Key(key);
    fields_ += std::to_string(value);
    return *this;
}

Event& Event::Num(const char* key, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    Key(key);
    fields_ += buffer;
    return *this;
}

Event& Event::Flag(const char* key, bool value) {
    Key(key);
    fields_ += value ? "true" : "false";
    return *this;
}

Event& Event::Hex(const char* key, const void* data, size_t len) {
    static const char kDigits[] = "0123456789abcdef";
    Key(key);
    fields_ += '"';
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; ++i) {
        fields_ += kDigits[bytes[i] >> 4];
        fields_ += kDigits[bytes[i] & 0xF];
    }
    fields_ += '"';
    return *this;
}

EventLog::~EventLog() {
    if (file_ != nullptr) std::fclose(file_);
}

bool EventLog::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::Write(double t, const Event& event) {
    if (file_ == nullptr && capture_ == nullptr) return;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "{\"t\":%.6f,\"ev\":", t);
    std::string line = stamp;
    AppendJsonString(line, event.Name());
    line += event.Fields();
    line += "}";
    if (capture_ != nullptr) capture_->push_back(line);
    if (file_ != nullptr) {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
}

}  // namespace kavrin::sim
