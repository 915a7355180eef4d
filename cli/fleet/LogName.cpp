#include "cli/fleet/LogName.h"

#include <algorithm>

namespace {

bool Kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

const char Extension[] = ".log";

}  // namespace

std::string LogFileName(const std::string& port) {
    std::string name;
    for (const char c : port) name += Kept(c) ? c : '_';
    if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
    return name + Extension;
}

std::vector<std::string> LogFileNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const std::string& port : ports) {
        const std::string first = LogFileName(port);
        std::string name = first;
        const std::string stem = first.substr(0, first.size() - (sizeof Extension - 1));
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = stem + "-" + std::to_string(n) + Extension;
        names.push_back(name);
    }
    return names;
}
