#pragma once

#include <string>
#include <vector>

namespace kavrin::sim::test {

// One line of the simulator's event log. The log holds flat objects with
// unique keys, so looking fields up by name is all the parsing needed.
class LoggedEvent {
public:
    explicit LoggedEvent(std::string raw) : FRaw(std::move(raw)) {}

    bool Has(const std::string& key) const;
    // Field value: strings unquoted (escapes left as they are), others as written.
    std::string Get(const std::string& key) const;
    long long Int(const std::string& key) const;
    std::string Name() const { return Get("ev"); }
    bool Is(const std::string& name) const { return Name() == name; }
    const std::string& Raw() const { return FRaw; }

private:
    std::string FRaw;
};

std::vector<LoggedEvent> ReadEvents(const std::string& path);

}  // namespace kavrin::sim::test
