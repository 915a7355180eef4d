#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kavrin::sim {
namespace {

bool IsListeningRate(unsigned long baud) { return baud == 4800 || baud == 9600 || baud == 115200 || baud == 400000; }

bool ParseSeconds(const std::string& name, const std::string& text, double& out, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0) {
        error = name + " expects seconds (a number >= 0), got '" + text + "'";
        return false;
    }
    out = value;
    return true;
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto flag = [&](bool& target) {
            if (hasValue) {
                error = arg + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            return ParseOutcome::Help;
        } else if (arg == "--version") {
            return ParseOutcome::Version;
        } else if (arg == "--nmea") {
            ok = flag(out.nmea);
        } else if (arg == "--ignore-reset") {
            ok = flag(out.ignoreReset);
        } else if (arg == "--once") {
            ok = flag(out.once);
        } else if (arg == "--pace") {
            ok = flag(out.pace);
        } else if (arg == "--link") {
            ok = takeValue();
            out.linkPath = value;
        } else if (arg == "--events") {
            ok = takeValue();
            out.eventsPath = value;
        } else if (arg == "--save-image") {
            ok = takeValue();
            out.imagePath = value;
        } else if (arg == "--save-memory") {
            ok = takeValue();
            out.memoryPath = value;
        } else if (arg == "--flash-seconds") {
            ok = takeValue() && ParseSeconds(arg, value, out.flashSeconds, error);
        } else if (arg == "--boot-seconds") {
            ok = takeValue() && ParseSeconds(arg, value, out.bootSeconds, error);
        } else if (arg == "--baud") {
            ok = takeValue();
            if (ok) {
                char* end = nullptr;
                const unsigned long baud = std::strtoul(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || !IsListeningRate(baud)) {
                    error = "--baud must be 4800, 9600, 115200 or 400000, got '" + value + "'";
                    ok = false;
                } else {
                    out.baud = static_cast<unsigned>(baud);
                }
            }
        } else if (arg == "--fault") {
            ok = takeValue() && AddFault(value, out.faults, error);
            if (ok) out.faultArgs.push_back(value);
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            ok = false;
        }
        if (!ok) return ParseOutcome::Error;
    }
    if (!CheckFaultCombination(out.faults, error)) return ParseOutcome::Error;
    return ParseOutcome::Run;
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [OPTIONS]\n"
           "\n"
           "A simulated KAVRIN eLoran/GPS receiver on a pseudo-terminal: demos,\n"
           "training, and trying a firmware upgrade without hardware. It prints the\n"
           "port path (one line) once ready and runs until SIGINT/SIGTERM.\n"
           "\n"
           "Options:\n"
           "  --link PATH          offer the port as a symbolic link at PATH (an old link\n"
           "                       there is replaced, any other file is refused); without\n"
           "                       it the terminal device path is printed\n"
           "  --baud N             rate of normal operation: 4800, 9600 (default), 115200\n"
           "                       or 400000; the bootloader always talks at 115200\n"
           "  --nmea               send a $GPZDA sentence once a second in normal operation\n"
           "  --ignore-reset       the application takes no RESET: the receiver goes on in\n"
           "                       normal operation (talking NMEA at its rate with --nmea)\n"
           "                       until a power cycle (SIGUSR1)\n"
           "  --once               exit after the first restart (\"S\", with or without a\n"
           "                       flash before it) as soon as the program closes the port;\n"
           "                       with fault hang-up, exit when hanging up\n"
           "  --pace               bytes cross no faster than the line rate the program has\n"
           "                       set (10 bits a byte for 8N1, 11 or 12 with parity or 2\n"
           "                       stop bits); replies are paced the same way\n"
           "  --flash-seconds S    duration of \"W\" (default 3)\n"
           "  --boot-seconds S     time from RESET or power cycle until the bootloader\n"
           "                       answers (default 0.5)\n"
           "  --events FILE        event log, one JSON object per line (see below)\n"
           "  --save-image FILE    record lines of the last upload as received (CR LF\n"
           "                       ends), written on \"C\" and again at exit\n"
           "  --save-memory FILE   flashed memory as Intel HEX, written after \"W\"\n"
           "  --fault NAME[=VALUE] misbehave on purpose; repeatable:\n" +
           FaultHelp() +
           "  --help               this text\n"
           "  --version            the version, then exit\n"
           "\n"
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
}

std::string VersionText(const std::string& program) { return program + " " + KAVRIN_VERSION + "\n"; }

}  // namespace kavrin::sim
