#include "cli/fleet/PortsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string WithoutComment(const std::string& line) {
    for (size_t at = 0; at < line.size(); ++at)
        if (line[at] == '#' && (at == 0 || IsBlank(line[at - 1]))) return line.substr(0, at);
    return line;
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string> ParsePortList(const std::string& text) {
    std::vector<std::string> ports;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::string name = Trimmed(WithoutComment(line));
        if (!name.empty()) ports.push_back(name);
    }
    return ports;
}

bool ReadPortsFile(const std::string& path, std::vector<std::string>& ports, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    ports = ParsePortList(text.str());
    return true;
}
