// The ports of a rack, kept in a file: one a line, either a port name or NAME=PORT, which gives
// the receiver on PORT a name (its station) for the table, the summary, the transcript's file
// name and the JSON lines. Blanks around a name and a port are dropped; '#' at the start of a line
// or after a blank starts a comment; empty lines are skipped.
#pragma once

#include <string>
#include <vector>

struct TListedPort {
    std::string Station;  // empty when the line names only the port
    std::string Port;
    bool operator==(const TListedPort& other) const { return Station == other.Station && Port == other.Port; }
};

// False with the reason ("line N: ...") when a line names a station without a port or the
// reverse, or a station twice.
bool ParsePortList(const std::string& text, std::vector<TListedPort>& ports, std::string& error);

// False with the reason ("cannot read FILE: ..." or "FILE line N: ...").
bool ReadPortsFile(const std::string& path, std::vector<TListedPort>& ports, std::string& error);
