#include "cli/Options.h"

namespace {

struct TValueOption {
    const char* Name;
    std::string TCliOptions::*Field;
};

struct TFlagOption {
    const char* Name;
    bool TCliOptions::*Field;
    bool Value;
};

const TValueOption ValueOptions[] = {
    {"--port", &TCliOptions::Port},
    {"--firmware-file", &TCliOptions::FirmwareFile},
    {"--reset-file", &TCliOptions::ResetFile},
};

const TFlagOption FlagOptions[] = {
    {"--no-firmware", &TCliOptions::Firmware, false},
    {"--no-reset", &TCliOptions::Reset, false},
    {"--list-ports", &TCliOptions::ListPorts, true},
    {"--quiet", &TCliOptions::Quiet, true},
    {"--help", &TCliOptions::Help, true},
    {"--version", &TCliOptions::Version, true},
};

// Checks that only make sense once every argument is read.
std::string CheckCombination(const TCliOptions& options) {
    if (options.Help || options.Version || options.ListPorts) return {};
    if (options.Port.empty()) return "--port NAME is required";
    if (!options.Firmware && !options.Reset) return "--no-firmware and --no-reset leave nothing to do";
    if (!options.Firmware && !options.FirmwareFile.empty()) return "--firmware-file cannot be used with --no-firmware";
    if (!options.Reset && !options.ResetFile.empty()) return "--reset-file cannot be used with --no-reset";
    return {};
}

}  // namespace

TParsedOptions ParseOptions(const std::vector<std::string>& args) {
    TParsedOptions parsed;
    TCliOptions& options = parsed.Options;
    std::vector<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const size_t equals = arg.find('=');
        const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(0, equals) : arg;

        bool known = false;
        for (const TValueOption& option : ValueOptions) {
            if (name != option.Name) continue;
            known = true;
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                parsed.Error = name + " needs a value";
                return parsed;
            }
            if (value.empty()) {
                parsed.Error = name + " needs a non-empty value";
                return parsed;
            }
            options.*option.Field = value;
        }
        for (const TFlagOption& option : FlagOptions) {
            if (arg != option.Name) continue;
            known = true;
            options.*option.Field = option.Value;
        }
        if (!known) {
            parsed.Error = "unknown argument: " + arg;
            return parsed;
        }
        for (const std::string& earlier : seen) {
            if (earlier == name) {
                parsed.Error = name + " given twice";
                return parsed;
            }
        }
        seen.push_back(name);
    }
    parsed.Error = CheckCombination(options);
    return parsed;
}

std::string UsageText() {
    return "Usage: kavrin-upgrade-cli --port NAME [--no-firmware] [--no-reset] [--firmware-file FILE]\n"
           "                          [--reset-file FILE] [--quiet]\n"
           "       kavrin-upgrade-cli --list-ports | --help | --version\n"
           "\n"
           "Brings the KAVRIN receiver on a serial port into boot mode, flashes new firmware and resets\n"
           "its settings to factory defaults, exactly as the upgrade wizard does.\n"
           "\n"
           "  --port NAME           the receiver's serial port, used as given: ttyUSB0 means /dev/ttyUSB0,\n"
           "                        a name beginning with / is a device path; COM3 on Windows\n"
           "  --no-firmware         do not flash new firmware (only reset the settings)\n"
           "  --no-reset            do not reset the settings (only flash the firmware)\n"
           "  --firmware-file FILE  send this Intel HEX file instead of the built-in firmware\n"
           "  --reset-file FILE     send this Intel HEX file instead of the built-in settings-reset image\n"
           "  --list-ports          list the serial ports present, then exit\n"
           "  --quiet               print nothing on stderr but errors\n"
           "  --help                show this text, then exit\n"
           "  --version             show the version, then exit\n"
           "\n"
           "stdout carries the activity log, one message a line; stderr the current action and progress.\n"
           "Exit status: 0 success, 1 upgrade failed, 2 bad usage or image file, 3 cancelled (SIGINT or\n"
           "SIGTERM; a second one stops at once), 4 serial port error.\n";
}

std::string VersionText() { return std::string("kavrin-upgrade-cli ") + KAVRIN_VERSION + "\n"; }
