/*
 * Turns fault texts such as "drop-line=3" into settings in a Faults object. One table holds each
 * fault's name, value rule, help text and the function that applies it; AddFault looks names up
 * there and FaultHelp prints from it, so parsing and help stay in step. AddFault can be called
 * repeatedly on the same object to accumulate faults. CheckFaultCombination judges the accumulated
 * result, so it belongs after the last AddFault.
 */
#include "Faults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kavrin::sim {
namespace {

// Decides what AddFault accepts after the name and how FaultHelp shows it: None refuses even a
// bare "=", Optional is printed as [=N], and Required is printed as =N and needs a non-empty
// value.
enum class Value { None, Optional, Required };

struct FaultKind {
    const char* name;
    Value value;
    const char* valueName;
    const char* help;
    // Applies the fault; `value` is empty when none was given.
    bool (*apply)(const std::string& value, Faults& faults, std::string& error);
};

bool ParseSeconds(const std::string& text, double& out, std::string& error) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // look like a failure.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test because strtod then stops at the terminator, just as it does
    // after a complete number. "5s" fails on the leftover "s", and "inf" and "nan", which strtod
    // accepts, fail the finite test. On failure `out` keeps its old value.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0) {
        error = "expected seconds (a number >= 0), got '" + text + "'";
        return false;
    }
    out = value;
    return true;
}

// A count from 1 on: `what` names it in the error ("a line number").
bool ParseNumberFromOne(const std::string& text, const char* what, long& out, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Zero is refused because the fields filled from here use 0 for off or for every upload. Base
    // 10 makes "010" ten and stops "0x10" at the x; a number too big for long is caught through
    // errno.
    if (text.empty() || *end != '\0' || errno != 0 || value < 1) {
        error = std::string("expected ") + what + " >= 1, got '" + text + "'";
        return false;
    }
    out = value;
    return true;
}

bool ParseLineNumber(const std::string& text, long& out, std::string& error) {
    return ParseNumberFromOne(text, "a line number", out, error);
}

// Searched by exact name and printed by FaultHelp in this order. The lambdas capture nothing,
// which lets them convert to the plain function pointer in FaultKind.
const FaultKind Kinds[] = {
    {"silent", Value::None, "", "never sends anything",
     [](const std::string&, Faults& f, std::string&) {
         f.silent = true;
         return true;
     }},
    {"power-cycle", Value::Optional, "N",
     "the reset burst does not reach the bootloader; it comes up only after a\n"
     "power cycle: SIGUSR1, or N seconds after the first RESET was heard",
     [](const std::string& v, Faults& f, std::string& e) {
         f.powerCycle = true;
         // Without a value powerCycleAfter keeps its negative default, which means waiting for
         // SIGUSR1. ParseSeconds refuses negative numbers, so the two cases cannot be confused.
         return v.empty() || ParseSeconds(v, f.powerCycleAfter, e);
     }},
    {"short-greeting", Value::None, "", "greeting is \"+\" and 9 characters (too short to count)",
     [](const std::string&, Faults& f, std::string&) {
         f.shortGreeting = true;
         return true;
     }},
    {"chatter", Value::None, "",
     "NMEA-like lines (not \"+\") every 0.2 s until greeted, in normal and boot\n"
     "mode, and one before and one after each greeting",
     [](const std::string&, Faults& f, std::string&) {
         f.chatter = true;
         return true;
     }},
    {"r-silent", Value::Required, "N", "the answer to \"R\" comes only N seconds after it",
     [](const std::string& v, Faults& f, std::string& e) { return ParseSeconds(v, f.rSilentSeconds, e); }},
    {"drop-line", Value::Required, "N", "record line N of the first upload is lost on the wire (not counted)",
     [](const std::string& v, Faults& f, std::string& e) { return ParseLineNumber(v, f.dropLine, e); }},
    {"corrupt-line", Value::Required, "N", "record line N of the first upload arrives damaged (an error, not counted)",
     [](const std::string& v, Faults& f, std::string& e) { return ParseLineNumber(v, f.corruptLine, e); }},
    {"wrong-count", Value::Optional, "U",
     "\"C\" reports one record line more than received; with U, only in upload U\n"
     "(counted by its \"R\" from 1: 2 is the settings reset after a firmware)",
     [](const std::string& v, Faults& f, std::string& e) {
         f.wrongCount = true;
         // With no upload number wrongCountUpload stays 0, which stands for every upload.
         return v.empty() || ParseNumberFromOne(v, "an upload number", f.wrongCountUpload, e);
     }},
    {"flash-never-ends", Value::None, "", "after \"W\" only erasing and then a progress line each second, forever",
     [](const std::string&, Faults& f, std::string&) {
         f.flashNeverEnds = true;
         return true;
     }},
    {"flash-fails", Value::None, "", "\"W\" ends with \"-Verifying Flash ROM...FAILED\"; stays in the bootloader",
     [](const std::string&, Faults& f, std::string&) {
         f.flashFails = true;
         return true;
     }},
    {"endless-data", Value::Optional, "WHEN",
     "endless bytes without a line end, instead of the answer to \"R\"\n"
     "(WHEN=r, the default) or right after the greeting (WHEN=greeting)",
     [](const std::string& v, Faults& f, std::string& e) {
         if (v.empty() || v == "r") {
             f.endless = Faults::Endless::OnR;
         } else if (v == "greeting") {
             f.endless = Faults::Endless::AfterGreeting;
         } else {
             e = "expected 'r' or 'greeting', got '" + v + "'";
             return false;
         }
         return true;
     }},
    {"flush-data", Value::Optional, "N",
     "after the greeting, a non-\"+\" line every 0.1 s for N seconds\n"
     "(forever without N), so the program's input flush never sees silence",
     [](const std::string& v, Faults& f, std::string& e) {
         f.flushData = true;
         // Without N the duration stays at Forever, which no value can ask for because
         // ParseSeconds refuses infinity.
         return v.empty() || ParseSeconds(v, f.flushDataSeconds, e);
     }},
    {"flash-chatter", Value::None, "",
     "after a successful flash, a non-\"+\" line every 0.1 s, forever, so the input\n"
     "flush before the next upload (the settings reset) never sees silence",
     [](const std::string&, Faults& f, std::string&) {
         f.flashChatter = true;
         return true;
     }},
    {"hang-up", Value::Required, "N",
     "after N record lines, closes its end of the line once (the program's\n"
     "reads and writes fail); then exits with --once, else offers a new line\n"
     "at the same link",
     [](const std::string& v, Faults& f, std::string& e) { return ParseLineNumber(v, f.hangUpAfter, e); }},
    {"silent-after-restart", Value::None, "",
     "after \"S\" the application it restarts into sends nothing (without the\n"
     "fault it sends its sentence once a second at its rate, as with --nmea)",
     [](const std::string&, Faults& f, std::string&) {
         f.silentAfterRestart = true;
         return true;
     }},
};

}  // namespace

bool AddFault(const std::string& text, Faults& faults, std::string& error) {
    const size_t eq = text.find('=');
    // With no '=' `eq` is npos, and substr then takes the whole text as the name. Only the first
    // '=' splits; a later one belongs to the value.
    const std::string name = text.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? text.substr(eq + 1) : std::string();
    for (const FaultKind& kind : Kinds) {
        if (name != kind.name) continue;
        if (hasValue && kind.value == Value::None) {
            error = "fault '" + name + "' takes no value";
            return false;
        }
        // "r-silent=" counts as having no value and is refused here, while "power-cycle=" passes
        // and acts like "power-cycle".
        if ((!hasValue || value.empty()) && kind.value == Value::Required) {
            error = "fault '" + name + "' needs =" + kind.valueName;
            return false;
        }
        if (!kind.apply(value, faults, error)) {
            // For "drop-line=0" the result reads: fault 'drop-line': expected a line number >= 1,
            // got '0'.
            error = "fault '" + name + "': " + error;
            return false;
        }
        return true;
    }
    error = "unknown fault '" + name + "' (see --help)";
    return false;
}

bool CheckFaultCombination(const Faults& faults, std::string& error) {
    if (faults.flashNeverEnds && faults.flashFails) {
        error = "faults flash-never-ends and flash-fails exclude each other";
        return false;
    }
    // Both fields default to 0, meaning off, so testing equality alone would reject a run that
    // uses neither fault.
    if (faults.dropLine != 0 && faults.dropLine == faults.corruptLine) {
        error = "drop-line and corrupt-line name the same line";
        return false;
    }
    return true;
}

std::string FaultHelp() {
    std::string text;
    for (const FaultKind& kind : Kinds) {
        std::string head = std::string("      ") + kind.name;
        if (kind.value == Value::Optional) head += std::string("[=") + kind.valueName + "]";
        if (kind.value == Value::Required) head += std::string("=") + kind.valueName;
        text += head + "\n";
        std::string help = kind.help;
        size_t start = 0;
        // Splits the help at its newlines so that each line gets the indent. On the last line
        // `end` is npos, and substr cuts the oversized length down to what remains.
        while (start <= help.size()) {
            const size_t end = help.find('\n', start);
            text += "          " + help.substr(start, end - start) + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return text;
}

}  // namespace kavrin::sim
