/*
 * Turns the command line into an Options value and writes the help and version texts. MakeApp
 * binds CLI11 options to the fields of the Options it is given, so parsing fills that struct
 * directly and an option left out keeps the struct's default. ParseOptions then works through the
 * fault arguments, which the parser has merely collected as text. HelpText builds the same options
 * over a scratch struct, so the list in --help follows the definitions.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kavrin::sim {
namespace {

// The last line break matters: together with the one THelpFormatter adds, it leaves an empty line
// before "Options:".
const char Description[] =
    "A simulated KAVRIN eLoran/GPS receiver on a pseudo-terminal: demos,\n"
    "training, and trying a firmware upgrade without hardware. It prints the\n"
    "port path (one line) once ready and runs until SIGINT/SIGTERM.\n";

// The event names are typed in by hand, so an event added or renamed where it is logged, as in
// Receiver.cpp, has to be changed here as well.
const char Footer[] =
    "Signals: SIGUSR1 power-cycles the receiver (it comes up in the bootloader).\n"
    "\n"
    "Line: bytes sent at a rate or frame other than the one the receiver listens\n"
    "at are noise to it, as on a real line; noise spoils the line it lands in.\n"
    "Replies sent while the program's side is set to another rate arrive as\n"
    "noise (top bit set, line ends kept).\n"
    "\n"
    "Event log: {\"t\":SECONDS,\"ev\":NAME,...}; NAME is one of start, port_open,\n"
    "port_closed, rx (baud, frame, listen, heard, len, hex), tx (baud, line_baud,\n"
    "heard, len, hex), tx_lost, reply (text, baud[, suppressed]), state (from, to,\n"
    "cause[, baud]), command, record_error, record_dropped, record_corrupted,\n"
    "line_error, line_noise, line_changed, count, flashed, fault, power_cycle,\n"
    "hang_up, relinked, image_saved, memory_saved, save_failed, exit.\n";

// The help's option list: the name and its value in the first columns, the description beside it.
constexpr size_t NameColumns = 23;

// Shared by --baud and the MEANT half of --terminal-rate, so a rate added here is taken by both.
// The validator's message and the help text spell the rates out separately.
bool IsListeningRate(unsigned long baud) { return baud == 4800 || baud == 9600 || baud == 115200 || baud == 400000; }

// A CLI11 validator accepts by returning an empty string; any other text becomes the error.
const CLI::Validator ListeningRate(
    [](std::string& text) {
        char* end = nullptr;
        const unsigned long baud = std::strtoul(text.c_str(), &end, 10);
        // strtoul stops at the first character it cannot use: "9600x" leaves end at the x and is
        // refused, although the number read is a listening rate.
        if (text.empty() || *end != '\0' || !IsListeningRate(baud))
            return "must be 4800, 9600, 115200 or 400000, got '" + text + "'";
        return std::string();
    },
    "", "");

const CLI::Validator Seconds(
    [](std::string& text) {
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would make a good number look bad.
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        // "1e999" is caught by errno; "inf" and "nan" parse without an error and need the isfinite
        // test. Zero is accepted.
        if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0)
            return "expects seconds (a number >= 0), got '" + text + "'";
        return std::string();
    },
    "", "");

// The option list of --help, from the options themselves: a description's further lines are
// indented to its column.
std::string OptionList(const CLI::App& app) {
    std::string text;
    for (const CLI::Option* option : app.get_options()) {
        std::string name = "  " + option->get_name();
        if (!option->get_option_text().empty()) name += " " + option->get_option_text();
        // Pads to the description's column, or by one blank if the name is too long for it: "
        // --nmea" grows from 8 to 23 characters, "  --terminal-rate TERMINAL=MEANT" from 32 to 33.
        name.resize(std::max(name.size() + 1, NameColumns), ' ');
        std::string description = option->get_description();
        // The search goes on just after each line break found. The blanks inserted there hold no
        // line break, so the loop ends.
        for (size_t at = description.find('\n'); at != std::string::npos; at = description.find('\n', at + 1))
            description.insert(at + 1, std::string(NameColumns, ' '));
        text += name + description + "\n";
    }
    return text;
}

// Replaces the library's whole help layout, so a section that is not put together here does not
// show up in --help.
class THelpFormatter final : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
        return "Usage: " + name + " [OPTIONS]\n\n" + app->get_description() + "\nOptions:\n" + OptionList(*app) +
               "\nFaults (--fault NAME[=VALUE]):\n" + FaultHelp() + "\n" + app->get_footer();
    }
};

// Every option of the simulator, one statement each, in the order --help lists them.
std::unique_ptr<CLI::App> MakeApp(Options& out, bool& version) {
    // The app keeps references to out and version, so both must outlive it.
    auto app = std::make_unique<CLI::App>(Description);
    app->formatter(std::make_shared<THelpFormatter>());
    app->footer(Footer);
    // Takes away the help flag CLI11 adds by itself. It is defined again near the end, because the
    // list prints options in the order they were added.
    app->set_help_flag();
    // Given twice, the later value counts.
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    app->add_option("--link", out.linkPath,
                    "offer the port as a symbolic link at PATH (an old link\n"
                    "there is replaced, any other file is refused); without\n"
                    "it the terminal device path is printed")
        ->option_text("PATH");
    app->add_option("--baud", out.baud,
                    "rate of normal operation: 4800, 9600 (default), 115200\n"
                    "or 400000; the bootloader always talks at 115200")
        ->option_text("N")
        ->check(ListeningRate);
    app->add_flag("--nmea", out.nmea,
                  "send a $GPZDA sentence once a second in normal operation\n"
                  "from the start; after a restart (\"S\") it always does,\n"
                  "unless fault silent-after-restart");
    app->add_flag("--ignore-reset", out.ignoreReset,
                  "the application takes no RESET: the receiver goes on in\n"
                  "normal operation (talking NMEA at its rate with --nmea)\n"
                  "until a power cycle (SIGUSR1)");
    app->add_flag("--once", out.once,
                  "exit after the first restart (\"S\", with or without a\n"
                  "flash before it) as soon as the program closes the port;\n"
                  "with fault hang-up, exit when hanging up");
    app->add_flag("--pace", out.pace,
                  "bytes cross no faster than the line rate the program has\n"
                  "set (10 bits a byte for 8N1, 11 or 12 with parity or 2\n"
                  "stop bits); replies are paced the same way");
    app->add_option("--flash-seconds", out.flashSeconds, "duration of \"W\" (default 3)")
        ->option_text("S")
        ->check(Seconds);
    app->add_option("--boot-seconds", out.bootSeconds,
                    "time from RESET or power cycle until the bootloader\n"
                    "answers (default 0.5)")
        ->option_text("S")
        ->check(Seconds);
    app->add_option("--events", out.eventsPath, "event log, one JSON object per line (see below)")->option_text("FILE");
    app->add_option("--save-image", out.imagePath,
                    "record lines of the last upload as received (CR LF\n"
                    "ends), written on \"C\" and again at exit")
        ->option_text("FILE");
    app->add_option("--save-memory", out.memoryPath, "flashed memory as Intel HEX, written after \"W\"")
        ->option_text("FILE");
    app->add_option_function<std::string>(
           "--terminal-rate",
           [&out](const std::string& text) {
               // One argument fills two fields. For "460800=400000" equals is 6, the first strtoul
               // stops exactly there with 460800, and the second starts at 7 and gives 400000.
               const size_t equals = text.find('=');
               char* end = nullptr;
               const unsigned long terminal = std::strtoul(text.c_str(), &end, 10);
               // The test for npos comes first, so the pointer sum is made only when there is an
               // equals sign. "=400000" also stops at the sign, but with the value 0, which the
               // last condition refuses.
               const bool terminalOk = equals != std::string::npos && end == text.c_str() + equals && terminal > 0;
               const unsigned long meant = terminalOk ? std::strtoul(text.c_str() + equals + 1, &end, 10) : 0;
               if (!terminalOk || *end != '\0' || !IsListeningRate(meant))
                   throw CLI::ValidationError("--terminal-rate",
                                              "expects TERMINAL=MEANT, MEANT a listening rate, got '" + text + "'");
               out.terminalBaud = static_cast<unsigned>(terminal);
               out.meantBaud = static_cast<unsigned>(meant);
           },
           "test rig: read the terminal side's rate TERMINAL as MEANT\n"
           "(QEMU's serial backend passes a guest's 400000 baud on\n"
           "as 460800: --terminal-rate 460800=400000)")
        ->option_text("TERMINAL=MEANT");
    // TakeAll overrides the default set above, under which only the last --fault would count.
    // Without extra arguments each --fault takes one value and leaves the next word alone.
    app->add_option("--fault", out.faultArgs, "misbehave on purpose (see Faults below); repeatable")
        ->option_text("NAME[=VALUE]")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app->set_help_flag("-h,--help", "this text");
    app->add_flag("--version", version, "the version, then exit");

    // Has to come after the last option is added, or later flags would be passed over. Flags are
    // told apart by needing no value.
    for (CLI::Option* option : app->get_options()) {
        // --nmea=yes and the like are mistakes, not a way to say "on".
        if (option->get_expected_min() == 0) option->disable_flag_override();
    }
    return app;
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    bool version = false;
    std::unique_ptr<CLI::App> app = MakeApp(out, version);
    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a kind of ParseError in CLI11, so its handler has to stand before
        // the general one.
        return ParseOutcome::Help;
    } catch (const CLI::ParseError& failure) {
        error = failure.what();
        return ParseOutcome::Error;
    }
    // Looked at before the faults, so --version answers even beside a --fault that would be
    // refused.
    if (version) return ParseOutcome::Version;
    for (const std::string& fault : out.faultArgs)
        if (!AddFault(fault, out.faults, error)) return ParseOutcome::Error;
    // Can be judged only when all faults are in, since a later argument may clash with an earlier
    // one.
    if (!CheckFaultCombination(out.faults, error)) return ParseOutcome::Error;
    return ParseOutcome::Run;
}

std::string HelpText(const std::string& program) {
    // Parsing never happens here; the struct and the flag are there because MakeApp needs
    // something to bind to.
    Options options;
    bool version = false;
    std::unique_ptr<CLI::App> app = MakeApp(options, version);
    app->name(program);
    return app->help();
}

std::string VersionText(const std::string& program) { return program + " " + KAVRIN_VERSION + "\n"; }

}  // namespace kavrin::sim
