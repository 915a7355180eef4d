// The ports of a rack, kept in a file: one port name a line. Blanks around a name are dropped;
// '#' at the start of a line or after a blank starts a comment; empty lines are skipped.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ParsePortList(const std::string& text);

// False with the reason ("cannot read FILE: ...") when the file cannot be read.
bool ReadPortsFile(const std::string& path, std::vector<std::string>& ports, std::string& error);
