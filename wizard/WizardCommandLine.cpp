/*
 * Builds the help and version texts and picks the command from the arguments. Both the help lines
 * and the matching read the same two option records, so a changed option name changes in both.
 */
#include "wizard/WizardCommandLine.h"

#include <algorithm>

const TWizardOption WizardHelpOption = {"h", "help", "show this text"};
const TWizardOption WizardVersionOption = {"V", "version", "show the version"};

namespace {
const char* const ProgramName = "kavrin-upgrade";

// Pads the names to 18 columns, or to two spaces after longer names: "  -h, --help" has 12
// characters and "  -V, --version" 15, so both descriptions start in the same column.
std::string OptionLine(const TWizardOption& option) {
    std::string names = std::string("  -") + option.Short + ", --" + option.Long;
    names.resize(std::max<size_t>(names.size() + 2, 18), ' ');
    return names + option.Description + "\n";
}

// The whole argument must match: "-hV" or "--help=x" names neither option.
bool Names(const std::string& arg, const TWizardOption& option) {
    return arg == std::string("-") + option.Short || arg == std::string("--") + option.Long;
}
}  // namespace

std::string WizardHelpText() {
    return std::string("Usage: ") + ProgramName + " [OPTION]\n" +
           "Upgrades the firmware of a KAVRIN receiver over a serial line: a wizard in a window\n"
           "that asks for the port and shows each step.\n"
           "The same upgrade from a terminal or a script: kavrin-upgrade-cli --help.\n\n" +
           OptionLine(WizardHelpOption) + OptionLine(WizardVersionOption);
}

std::string WizardVersionText() { return std::string(ProgramName) + " " + KAVRIN_VERSION + "\n"; }

TWizardCommand WizardCommand(const std::vector<std::string>& args) {
    const auto has = [&args](const TWizardOption& option) {
        return std::any_of(args.begin(), args.end(), [&option](const std::string& arg) { return Names(arg, option); });
    };
    // Asked first, so the order of the arguments does not matter: "-V -h" still gives Help.
    if (has(WizardHelpOption)) return TWizardCommand::Help;
    if (has(WizardVersionOption)) return TWizardCommand::Version;
    return TWizardCommand::OpenWindow;
}
