/*
 * Turns the session's events into labelled transcript entries, such as "action" or "exit", and
 * leaves the file itself to FTranscript. Activity-log lines and status texts go through the
 * transcript's own Log and Status, the others through Write with their label. QuotedCommandLine
 * stands apart: it joins arguments into one line that a shell would split the same way.
 */
#include "cli/output/SessionLog.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Works from a list of plain characters, so anything not on it, bytes outside ASCII included, gets
// quotes. An empty argument needs them too, or it would vanish from the line.
bool NeedsQuotes(const std::string& argument) {
    if (argument.empty()) return true;
    for (char c : argument) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-_./:=,+@%", c) != nullptr;
        if (!plain) return true;
    }
    return false;
}

// How far the image's origin was checked, for the log's image line.
std::string SignatureText(const TSentImage& image) {
    // Tested before KeyId: an unverified image without a key would otherwise get the wording meant
    // for a built-in one.
    if (!image.Verified) return "NOT VERIFIED (--unsigned)";
    if (image.KeyId.empty()) return "trusted as part of the program";
    return "signed by key " + image.KeyId + " (" + image.KeySource + ")" +
           (image.Version.empty() ? std::string() : ", version " + image.Version);
}

}  // namespace

std::string QuotedCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        if (!NeedsQuotes(argument)) {
            line += argument;
            continue;
        }
        line += '\'';
        // Single quotes allow no escape inside them, so each quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

// The callback holds this and asks FTranscript for its path only when a write fails, so the
// message names the file in use then. A copied object would carry a callback tied to the first
// one, hence the deleted copy operations. An empty reportFailure is allowed and leaves the failure
// unreported.
TSessionLog::TSessionLog(std::function<void(const std::string&)> reportFailure, TWallClock clock)
    : FTranscript(
          [report = std::move(reportFailure), this](const std::string& why) {
              if (report)
                  report("kavrin-upgrade-cli: writing the log file " + FTranscript.Path() + " failed: " + why +
                         "; the session goes on without it");
          },
          std::move(clock)) {}

bool TSessionLog::Open(const std::string& path, std::string& error) {
    if (FTranscript.Open(path, error)) return true;
    // The right side is built first, so the transcript's reason is still in error when it is read.
    error = "cannot open the log file " + path + ": " + error;
    return false;
}

void TSessionLog::Start(const TSessionStart& start) {
    FTranscript.Write("start", "kavrin-upgrade-cli " + start.Version);
    FTranscript.Write("command", start.CommandLine);
    if (!start.Port.empty()) FTranscript.Write("port", start.Port + " (" + start.Path + ")");
    for (const TSentImage& image : start.Images) {
        // "0x", eight digits and the closing null take 11 of the 16 characters.
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(image.Crc32));
        FTranscript.Write("image", image.Run + ": " + image.Source + ", " + std::to_string(image.Size) + " bytes, " +
                                       std::to_string(image.RecordLines) + " record lines, " +
                                       std::to_string(image.DataBytes) + " data bytes, CRC-32 of data " + crc + ", " +
                                       SignatureText(image) + ", BLAKE2b-512 " + image.Blake2b);
        if (!image.Verified) FTranscript.Write("warning", UnverifiedWarning(image));
    }
}

void TSessionLog::Log(const std::string& line) { FTranscript.Log(line); }
void TSessionLog::Action(const std::string& text) { FTranscript.Write("action", text); }
void TSessionLog::Notice(const std::string& text) { FTranscript.Write("notice", text); }
void TSessionLog::Error(const std::string& text) { FTranscript.Write("error", text); }
void TSessionLog::Status(const std::string& text) { FTranscript.Status(text); }

void TSessionLog::Result(const TSessionResult& result) {
    // The result line and the exit status close the transcript; the reason and the restart come
    // before them.
    if (!result.Reason.empty()) FTranscript.Write("reason", result.Reason);
    // RestartedBecause has a meaning only when Restarted is set, so it is read only here.
    if (result.Restarted) FTranscript.Write("restart", "\"S\" sent (" + result.RestartedBecause + ")");
    FTranscript.Write("result", result.Line);
    FTranscript.Write("exit", std::to_string(result.ExitStatus));
}

void TSessionLog::Attempt(const TAttemptStart& attempt) {
    FTranscript.Write("attempt", std::to_string(attempt.Attempt) + " of " + std::to_string(attempt.Attempts));
}
