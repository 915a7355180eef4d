/*
 * Turns port labels into transcript names: LogFileName makes one label a usable file name, and
 * LogFileNames then numbers those that still collide.
 */
#include "cli/fleet/LogName.h"

#include <algorithm>

namespace {

bool Kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

const char Extension[] = ".log";

// Windows takes these names for its devices whatever follows their first dot: COM3.log is the port.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

}  // namespace

std::string LogFileName(const std::string& port) {
    std::string name;
    for (const char c : port) name += Kept(c) ? c : '_';
    if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
    // The '_' goes before the first dot, because the part before it is what names the device:
    // NUL.txt becomes NUL_.txt, while NUL.txt_ would still be the device.
    if (IsDeviceName(name)) name.insert(name.find('.') == std::string::npos ? name.size() : name.find('.'), "_");
    return name + Extension;
}

std::vector<std::string> LogFileNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const std::string& port : ports) {
        const std::string first = LogFileName(port);
        std::string name = first;
        const std::string stem = first.substr(0, first.size() - (sizeof Extension - 1));
        // Tries -2, -3 and so on against the names given so far: a/b, a:b and a_b become a_b.log,
        // a_b-2.log and a_b-3.log.
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = stem + "-" + std::to_string(n) + Extension;
        names.push_back(name);
    }
    return names;
}
