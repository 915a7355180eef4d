#include "cli/output/SessionLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/HostServices.h"

namespace {

// A text's shape: its numbers blanked out, so that a counter's new value is no new message.
std::string Shape(const std::string& text) {
    std::string shape;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            shape += c;
        else if (shape.empty() || shape.back() != '#')
            shape += '#';
    }
    return shape;
}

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
        for (char c : argument) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

TSessionLog::TSessionLog(std::function<void(const std::string&)> reportFailure, TWallClock clock)
    : FReportFailure(std::move(reportFailure)), FClock(std::move(clock)) {}

TSessionLog::~TSessionLog() = default;

bool TSessionLog::Open(const std::string& path, std::string& error) {
    FPath = path;
    errno = 0;
    FFile.reset(std::fopen(path.c_str(), "ab"));
    if (!FFile) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    FStream = std::make_unique<TOutputStream>(FFile.get());
    return true;
}

void TSessionLog::Write(const char* kind, const std::string& text) {
    if (!FStream || FStream->Failed()) return;
    // Each line stays one line: a line end inside a text would look like a line of its own.
    std::string flat = text;
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    char label[16];
    std::snprintf(label, sizeof label, "%-7s", kind);
    if (FStream->Write(IsoTimestamp(FClock()) + " " + label + " " + flat + "\n")) return;
    if (FReportFailure)
        FReportFailure("kavrin-upgrade-cli: writing the log file " + FPath +
                       " failed: " + std::strerror(FStream->FailureErrno()) + "; the session goes on without it");
}

void TSessionLog::Start(const TSessionStart& start) {
    Write("start", "kavrin-upgrade-cli " + start.Version);
    Write("command", start.CommandLine);
    if (!start.Port.empty()) Write("port", start.Port + " (" + start.Path + ")");
    for (const TSentImage& image : start.Images) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(image.Crc32));
        Write("image", image.Run + ": " + image.Source + ", " + std::to_string(image.Size) + " bytes, " +
                           std::to_string(image.RecordLines) + " record lines, " + std::to_string(image.DataBytes) +
                           " data bytes, CRC-32 of data " + crc + ", " + SignatureText(image) + ", BLAKE2b-512 " +
                           image.Blake2b);
        if (!image.Verified) Write("warning", UnverifiedWarning(image));
    }
}

void TSessionLog::Log(const std::string& line) {
    FLastLog = line;
    Write("log", line);
}
void TSessionLog::Action(const std::string& text) { Write("action", text); }
void TSessionLog::Notice(const std::string& text) { Write("notice", text); }
void TSessionLog::Error(const std::string& text) { Write("error", text); }

void TSessionLog::Status(const std::string& text) {
    // An activity-log line reaches the status line too; it is written once.
    if (text == FLastStatus || text == FLastLog) return;
    const int32_t now = HostClockMs();
    const bool sameShape = !FLastStatus.empty() && Shape(text) == Shape(FLastStatus);
    const auto sinceLast = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastStatusMs));
    if (sameShape && sinceLast < CounterIntervalMs) return;
    FLastStatus = text;
    FLastStatusMs = now;
    Write("status", text);
}

void TSessionLog::Result(const TSessionResult& result) {
    // The result line and the exit status close the transcript; the reason and the restart come
    // before them.
    if (!result.Reason.empty()) Write("reason", result.Reason);
    if (result.Restarted) Write("restart", "\"S\" sent (" + result.RestartedBecause + ")");
    Write("result", result.Line);
    Write("exit", std::to_string(result.ExitStatus));
}

void TSessionLog::Attempt(const TAttemptStart& attempt) {
    Write("attempt", std::to_string(attempt.Attempt) + " of " + std::to_string(attempt.Attempts));
}
