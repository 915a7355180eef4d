#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "Comport/PortPath.h"
#include "cli/TextWrap.h"

namespace {

const char ProgramName[] = "kavrin-upgrade-cli";

const char Description[] =
    "Brings the KAVRIN receiver on a serial port into boot mode, flashes new firmware\n"
    "and resets its settings to factory defaults, exactly as the upgrade wizard does.\n";

// The ports and the ways to cancel, in the words of the system the program runs on.
#ifdef _WIN32
const char Cancelling[] = "3 cancelled (Ctrl-C; a second Ctrl-C stops at once), 4\nserial port error.\n";
const char PortHelp[] =
    "the receiver's serial port, used as given: COM3, or \\\\.\\COM12; rfc2217://HOST:PORT or "
    "socket://HOST:PORT for a port behind a device server; usb:SERIAL or usb:VID:PID:SERIAL for the USB "
    "adapter with that serial number, wherever it is plugged in";
#else
const char Cancelling[] =
    "3 cancelled (SIGINT, SIGTERM or SIGHUP; a second one\nstops at once), 4 serial port error.\n";
const char PortHelp[] =
    "the receiver's serial port, used as given: ttyUSB0 means /dev/ttyUSB0, a name beginning with / is a "
    "device path; rfc2217://HOST:PORT or socket://HOST:PORT for a port behind a device server; usb:SERIAL "
    "or usb:VID:PID:SERIAL for the USB adapter with that serial number, wherever it is plugged in";
#endif

const std::string Footer = std::string(
                               "stdout carries the activity log, one message a line (with --json one JSON object\n"
                               "a line); stderr the current action, the progress and one line with the result.\n"
                               "Exit status: 0 success, 1 upgrade failed (--probe: the line is silent), 2 bad\n"
                               "usage or image file, ") +
                           Cancelling +
                           "With several ports: the most serious status of any run, in the order 4, 1, 3, 2.\n";

// One form per line, as help2man reads them for the manual page.
const char Usage[] =
    "Usage: kavrin-upgrade-cli -p NAME [OPTION]...\n"
    "  or:  kavrin-upgrade-cli -p NAME -p NAME... | --ports-from FILE [OPTION]...\n"
    "  or:  kavrin-upgrade-cli --restart -p NAME... [OPTION]...\n"
    "  or:  kavrin-upgrade-cli --probe -p NAME\n"
    "  or:  kavrin-upgrade-cli --check-file FILE\n"
    "  or:  kavrin-upgrade-cli --info | --list-ports | -V | -h\n";

const char* const PortNeeded = "a port is needed: --port NAME (or --list-ports, --probe, --check-file, --info)";

// An empty value would name no port or file at all.
const CLI::Validator NonEmpty(
    [](std::string& value) { return value.empty() ? std::string("needs a non-empty value") : std::string(); }, "", "");

// A rack of receivers on USB hubs holds a few dozen; a larger number is a slip of the finger.
constexpr int MaxParallelLimit = 64;

// A run that fails this often before the flash has a fault that trying again will not mend.
constexpr int RetriesLimit = 5;

// In words, not CLI11's own range, which names the largest double in full.
CLI::Validator WholeNumberFromTo(int lowest, int highest) {
    return CLI::Validator(
        [lowest, highest](std::string& value) {
            const std::string expected =
                "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
            if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos)
                return expected + ", not " + value;
            const int number = std::stoi(value);
            return number >= lowest && number <= highest ? std::string() : expected + ", not " + value;
        },
        "", "");
}

constexpr size_t HelpColumns = 80;
constexpr size_t NameColumns = 24;

// Help in 80 columns: the descriptions wrapped beside the names, and no list of the options each
// one excludes (the text says it in words).
class THelpFormatter final : public CLI::Formatter {
public:
    THelpFormatter() { column_width(NameColumns); }
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_option_text().empty() ? std::string() : " " + option->get_option_text();
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return WrapText(option->get_description(), HelpColumns - NameColumns);
    }
    // The usage first, then what the program does, as help texts usually read.
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_usage(const CLI::App* app, std::string) const override {
        return std::string(Usage) + "\n" + app->get_description() + "\n";
    }
    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
        std::string text = group + ":\n";
        for (const CLI::Option* option : options) text += make_option(option, positional);
        return text;
    }
};

std::unique_ptr<CLI::App> MakeApp(TCliOptions& options) {
    auto app = std::make_unique<CLI::App>(Description, ProgramName);
    app->formatter(std::make_shared<THelpFormatter>());
    app->footer(Footer);
    // A plain flag rather than CLI11's own, so that a mistake beside --help is still reported.
    app->set_help_flag();
    // Every value is kept, so that a second one is reported below rather than silently winning.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    const char* const upgrade = "Upgrade";
    auto* port = app->add_option("-p,--port", options.Ports, PortHelp)
                     ->option_text("NAME")
                     ->check(NonEmpty)
                     ->allow_extra_args(false)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                     ->group(upgrade);
    // Several receivers at once, each in a run of its own.
    auto* portsFrom =
        app->add_option("--ports-from", options.PortsFile,
                        "upgrade every port named in FILE beside those of -p: one a line, PORT or NAME=PORT (the "
                        "receiver's name in the table, the summary, the transcript's file name and the JSON lines); "
                        "'#' starts a comment")
            ->option_text("FILE")
            ->check(NonEmpty)
            ->group(upgrade);
    auto* maxParallel = app->add_option("--max-parallel", options.MaxParallel,
                                        "with several ports, upgrade at most N at once, N from 1 to " +
                                            std::to_string(MaxParallelLimit) + " (default: all)")
                            ->option_text("N")
                            ->check(WholeNumberFromTo(1, MaxParallelLimit))
                            ->group(upgrade);
    // Read back by count after parsing (TCliOptions says what is done, not what is left out).
    auto* noFirmwareFlag =
        app->add_flag("--no-firmware", "do not flash new firmware (only reset the settings)")->group(upgrade);
    auto* noResetFlag =
        app->add_flag("--no-reset", "do not reset the settings (only flash the firmware)")->group(upgrade);
    auto* firmwareFile = app->add_option("--firmware-file", options.FirmwareFile,
                                         "send this Intel HEX file instead of the built-in firmware")
                             ->option_text("FILE")
                             ->check(NonEmpty)
                             ->group(upgrade);
    auto* resetFile = app->add_option("--reset-file", options.ResetFile,
                                      "send this Intel HEX file instead of the built-in settings-reset image")
                          ->option_text("FILE")
                          ->check(NonEmpty)
                          ->group(upgrade);
    noFirmwareFlag->excludes(firmwareFile);
    noResetFlag->excludes(resetFile);
    // Image files are sent only when a trusted key signed them, unless the build offers --unsigned
    // and it is given.
    auto* signature = app->add_option("--signature", options.SignatureFile,
                                      "the minisign signature of the image file (default: the file's name with "
                                      ".minisig after it)")
                          ->option_text("FILE")
                          ->check(NonEmpty)
                          ->group(upgrade);
    auto* unsignedFlag = app->add_flag("--unsigned", options.Unsigned,
                                       "send image files without checking their signature (for labs and images "
                                       "built in-house)")
                             ->group(upgrade);
    signature->excludes(unsignedFlag);
    auto* retries =
        app->add_option("--retries", options.Retries,
                        "after a failure before the flash command, with nothing written to the receiver's flash "
                        "(no greeting, a line count that differs, no answer to \"R\" or \"C\"), enter boot mode "
                        "again and send the image again, up to N more times, N from 0 to " +
                            std::to_string(RetriesLimit) + " (default 0); never once the flash command went out")
            ->option_text("N")
            ->check(WholeNumberFromTo(0, RetriesLimit))
            ->group(upgrade);
    auto* leave = app->add_flag("--leave-in-bootloader", options.LeaveInBootloader,
                                "after a cancel or a failure before the flash command, leave the receiver in its "
                                "bootloader (by default it is restarted with its present firmware)")
                      ->group(upgrade);
    auto* restart = app->add_flag("--restart", options.Restart,
                                  "no upgrade: bring a receiver left in its bootloader back into service with its "
                                  "present firmware (enter boot mode as an upgrade does, then send \"S\"); with "
                                  "one port or many")
                        ->group(upgrade);
    for (CLI::Option* option : {noFirmwareFlag, noResetFlag, firmwareFile, resetFile, leave}) restart->excludes(option);

    const char* const output = "Output";
    auto* log = app->add_option("--log", options.LogFile,
                                "append a transcript of the session to FILE, with a time on every line; with "
                                "several ports FILE is a folder, holding one transcript per port")
                    ->option_text("FILE")
                    ->check(NonEmpty)
                    ->group(output);
    auto* json = app->add_flag("--json", options.Json, "stdout: one JSON object a line instead of the activity log")
                     ->group(output);
    app->add_flag("-q,--quiet", options.Quiet, "print nothing on stderr but errors and a failure's result")
        ->group(output);

    const char* const other = "Other commands (no upgrade)";
    auto* check = app->add_option("--check-file", options.CheckFile,
                                  "check an Intel HEX file as --firmware-file would and summarise it; no port")
                      ->option_text("FILE")
                      ->check(NonEmpty)
                      ->group(other);
    auto* info = app->add_flag("--info", options.Info, "show the version, the built-in images and the release notes")
                     ->group(other);
    auto* probe = app->add_flag("--probe", options.Probe,
                                "listen to --port at each of the four rates, then send one poll (\"?\") at "
                                "115200 baud, which only a receiver waiting in its bootloader answers, and say what "
                                "the line carries")
                      ->group(other);
    auto* list = app->add_flag("--list-ports", options.ListPorts, "list the serial ports present")->group(other);
    auto* version = app->add_flag("-V,--version", options.Version, "show the version")->group(other);
    app->add_flag("-h,--help", options.Help, "show this text")->group(other);

    // The commands exclude each other and everything of an upgrade.
    const std::vector<CLI::Option*> commands = {check, info, probe, list, version};
    const std::vector<CLI::Option*> upgradeOnly = {noFirmwareFlag, noResetFlag, firmwareFile, resetFile, log,    json,
                                                   portsFrom,      maxParallel, retries,      leave,     restart};
    for (CLI::Option* command : commands) {
        for (CLI::Option* another : commands)
            if (another != command) command->excludes(another);
        for (CLI::Option* option : upgradeOnly) command->excludes(option);
        // --check-file checks a signature as an upgrade would.
        if (command != check) command->excludes(signature), command->excludes(unsignedFlag);
        if (command != probe) command->excludes(port);
    }
    for (CLI::Option* option : app->get_options()) {
        // --quiet=yes and the like are mistakes, not a way to say "on".
        if (option->get_expected_min() == 0) option->disable_flag_override();
    }
    return app;
}

// Checks that only make sense once every argument is read.
std::string CheckCombination(const TCliOptions& options) {
#if !KAVRIN_ALLOW_UNSIGNED
    if (options.Unsigned) return "--unsigned is not offered by this build: every image file must be signed";
#endif
    const bool bothFiles = !options.FirmwareFile.empty() && !options.ResetFile.empty();
    if (!options.SignatureFile.empty() &&
        (bothFiles || (options.FirmwareFile.empty() && options.ResetFile.empty() && options.CheckFile.empty())))
        return "--signature names the signature of one image file (--firmware-file, --reset-file or --check-file); "
               "with both image files, keep each signature beside its file as FILE.minisig";
    if (options.Help || options.Version || options.ListPorts || options.Info || !options.CheckFile.empty()) return {};
    if (options.Ports.empty() && options.PortsFile.empty())
        return options.Probe ? "--probe listens to a port: --probe --port NAME" : PortNeeded;
    for (size_t i = 0; i < options.Ports.size(); ++i)
        if (std::find(options.Ports.begin(), options.Ports.begin() + i, options.Ports[i]) != options.Ports.begin() + i)
            return "--port " + options.Ports[i] + " given twice";
    // A device server's address that is not well formed is a mistake on the command line, found
    // before any connection is tried.
    for (const std::string& port : options.Ports) {
        if (IsMalformedNetworkPortName(port))
            return "--port " + port + ": a device server is named rfc2217://HOST:PORT or socket://HOST:PORT" +
                   " (PORT a number from 1 to 65535)";
    }
    if (options.Probe) return options.Ports.size() > 1 ? "--probe listens to one port" : std::string();
    if (!options.Firmware && !options.Reset) return "--no-firmware and --no-reset leave nothing to do";
    return {};
}

}  // namespace

TParsedOptions ParseOptions(const std::vector<std::string>& args) {
    TParsedOptions parsed;
    std::unique_ptr<CLI::App> app = MakeApp(parsed.Options);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        // "--port" last, with no name after it.
        const bool portWithoutName = std::string(error.what()).rfind("--port:", 0) == 0;
        parsed.Error = portWithoutName ? PortNeeded : error.what();
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.Error = error.what();
        return parsed;
    }
    // Every option once: with two values one would silently win.
    for (const CLI::Option* option : app->get_options()) {
        if (option->count() > 1 && option->get_name() != "--port") {
            parsed.Error = option->get_name() + " given twice";
            return parsed;
        }
    }
    parsed.Options.Firmware = app->count("--no-firmware") == 0;
    parsed.Options.Reset = app->count("--no-reset") == 0;
    if (parsed.Options.Ports.size() == 1) parsed.Options.Port = parsed.Options.Ports.front();
    parsed.Error = CheckCombination(parsed.Options);
    return parsed;
}

std::string UsageText() {
    TCliOptions options;
    return MakeApp(options)->help();
}

std::string VersionText() { return std::string(ProgramName) + " " + KAVRIN_VERSION + "\n"; }

const char* ProgramVersion() { return KAVRIN_VERSION; }
