/*
 * Appends one-line records to a file. Log and Status both end in Write, which does nothing until
 * Open has succeeded, nor after a failed write until Open is called again. Status compares a new
 * text with the last log line and the last status written to hold back repeats.
 */
#include "upgrade/Transcript.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/HostServices.h"

namespace {

// A text's shape: its numbers blanked out, so that a counter's new value is no new message.
std::string Shape(const std::string& text) {
    // A run of digits becomes one '#', so "9 of 120" and "10 of 120" both give "# of #".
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

}  // namespace

TTranscript::TTranscript(std::function<void(const std::string&)> reportFailure, TWallClock clock)
    : FReportFailure(std::move(reportFailure)), FClock(std::move(clock)) {}

bool TTranscript::Open(const std::string& path, std::string& error) {
    FPath = path;
    FFailed = false;
    errno = 0;
    FFile.reset(std::fopen(path.c_str(), "ab"));
    if (!FFile) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

void TTranscript::Write(const char* kind, const std::string& text) {
    if (!FFile || FFailed) return;
    std::string flat = text;
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    char label[16];
    std::snprintf(label, sizeof label, "%-7s", kind);
    const std::string line = IsoTimestamp(FClock()) + " " + label + " " + flat + "\n";
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), FFile.get()) == line.size() && std::fflush(FFile.get()) == 0) return;
    // Set before the report, so a callback that writes here again returns at once.
    FFailed = true;
    if (FReportFailure) FReportFailure(std::strerror(errno != 0 ? errno : EIO));
}

void TTranscript::Log(const std::string& line) {
    FLastLog = line;
    Write("log", line);
}

void TTranscript::Status(const std::string& text) {
    if (text == FLastStatus || text == FLastLog) return;
    const int32_t now = HostClockMs();
    const bool sameShape = !FLastStatus.empty() && Shape(text) == Shape(FLastStatus);
    const auto sinceLast = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastStatusMs));
    if (sameShape && sinceLast < CounterIntervalMs) return;
    // Only a written text moves the interval on: counters at 0, 400, 800 and 1200 ms are written
    // at 0 and 1200.
    FLastStatus = text;
    FLastStatusMs = now;
    Write("status", text);
}
