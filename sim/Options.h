#pragma once

#include <string>
#include <vector>

#include "Faults.h"

namespace kavrin::sim {

struct Options {
    std::string linkPath;
    unsigned baud = 9600;
    bool nmea = false;
    bool ignoreReset = false;
    bool once = false;
    bool pace = false;
    double flashSeconds = 3.0;
    double bootSeconds = 0.5;
    std::string eventsPath;
    std::string imagePath;
    std::string memoryPath;
    unsigned terminalBaud = 0;  // with meantBaud: a terminal rate read as another (--terminal-rate)
    unsigned meantBaud = 0;
    std::vector<std::string> faultArgs;  // as given, for the log
    Faults faults;
};

enum class ParseOutcome { Run, Help, Version, Error };

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& out, std::string& error);

std::string HelpText(const std::string& program);

// The program's name and the release it belongs to, one line.
std::string VersionText(const std::string& program);

}  // namespace kavrin::sim
