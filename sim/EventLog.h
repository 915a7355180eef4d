#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavrin::sim {

// One event: a flat JSON object built field by field.
class Event {
public:
    explicit Event(const char* name);

    Event& Text(const char* key, const std::string& value);
    Event& Int(const char* key, long long value);
    Event& Num(const char* key, double value);
    Event& Flag(const char* key, bool value);
    Event& Hex(const char* key, const void* data, size_t len);

    const std::string& Name() const { return name_; }
    const std::string& Fields() const { return fields_; }

private:
    void Key(const char* key);

    std::string name_;
    std::string fields_;  // ,"key":value pairs
};

// Machine-readable record of what happened, one JSON object per line:
// {"t":<seconds since start>,"ev":"<name>",...}. Each line is flushed at once
// so a reader sees it while the simulator runs.
class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    ~EventLog();

    bool Open(const std::string& path, std::string& error);
    // Also keep every line in memory (for unit tests).
    void CaptureInto(std::vector<std::string>* lines) { capture_ = lines; }

    void Write(double t, const Event& event);

private:
    std::FILE* file_ = nullptr;
    std::vector<std::string>* capture_ = nullptr;
};

}  // namespace kavrin::sim
