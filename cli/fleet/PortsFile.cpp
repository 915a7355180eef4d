/*
 * Reads a list of ports with their optional station names. ReadPortsFile takes the whole file into
 * memory and hands it to ParsePortList, which removes the comment, then the blanks, and splits
 * what is left. Parsing stops at the first bad line; ports then holds the entries before it, so a
 * caller must go by the return value.
 */
#include "cli/fleet/PortsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The carriage return counts as a blank, so that lines ending in CR LF, which the binary read
// leaves as they are, lose it in Trimmed.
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

bool ParsePortList(const std::string& text, std::vector<TListedPort>& ports, std::string& error) {
    ports.clear();
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string entry = Trimmed(WithoutComment(line));
        if (entry.empty()) continue;
        TListedPort port;
        // Only the first '=' parts the entry: "left = a=1 # spare" gives the station "left" and
        // the port "a=1".
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            port.Port = entry;
        } else {
            port.Station = Trimmed(entry.substr(0, equals));
            port.Port = Trimmed(entry.substr(equals + 1));
            if (port.Station.empty() || port.Port.empty()) {
                error = "line " + std::to_string(number) + ": " + entry + ": a named port is NAME=PORT";
                return false;
            }
            for (const TListedPort& before : ports) {
                if (before.Station == port.Station) {
                    error = "line " + std::to_string(number) + ": the name " + port.Station + " is given twice";
                    return false;
                }
            }
        }
        ports.push_back(port);
    }
    return true;
}

bool ReadPortsFile(const std::string& path, std::vector<TListedPort>& ports, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
        // A failed stream need not have set errno; EIO then stands in, so that the message does
        // not speak of success.
        error = "cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (ParsePortList(text.str(), ports, error)) return true;
    error = path + " " + error;
    return false;
}
