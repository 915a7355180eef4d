// The command line of kavrin-upgrade-cli: which port, which of the two actions, which images.
#pragma once

#include <string>
#include <vector>

struct TCliOptions {
    std::string Port;          // the port name exactly as given
    bool Firmware = true;      // flash new firmware (the wizard's first action)
    bool Reset = true;         // reset to factory settings (the second action)
    std::string FirmwareFile;  // an Intel HEX file to send instead of the built-in firmware
    std::string ResetFile;     // an Intel HEX file to send instead of the built-in reset image
    bool ListPorts = false;
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
};

struct TParsedOptions {
    TCliOptions Options;
    std::string Error;  // empty when the command line is usable
};

// Reads the arguments after the program name. --help, --version and --list-ports need no port.
TParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();
