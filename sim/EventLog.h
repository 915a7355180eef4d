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

    const std::string& Name() const { return FName; }
    const std::string& Fields() const { return FFields; }

private:
    void Key(const char* key);

    std::string FName;
    std::string FFields;  // ,"key":value pairs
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
    void CaptureInto(std::vector<std::string>* lines) { FCapture = lines; }

    void Write(double t, const Event& event);

private:
    std::FILE* FFile = nullptr;
    std::vector<std::string>* FCapture = nullptr;
};

}  // namespace kavrin::sim
