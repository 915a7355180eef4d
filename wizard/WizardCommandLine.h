// The wizard's own command line. It opens its window and takes no options of its own but these
// two, which answer on stdout and end the program before any window system is needed. Every
// windowed front end reads them and answers in these same words.
#pragma once

#include <string>
#include <vector>

struct TWizardOption {
    const char* Short;  // "h"
    const char* Long;   // "help"
    const char* Description;
};

extern const TWizardOption WizardHelpOption;     // -h, --help
extern const TWizardOption WizardVersionOption;  // -V, --version

std::string WizardHelpText();
std::string WizardVersionText();  // "kavrin-upgrade 2.25.0\n"

enum class TWizardCommand { OpenWindow, Help, Version };

// For a front end without a command-line parser of its toolkit: the arguments after the program's
// name, read for the two options only (anything else is the toolkit's or ignored). Help wins.
TWizardCommand WizardCommand(const std::vector<std::string>& args);
