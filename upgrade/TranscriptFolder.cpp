/*
 * Chooses the transcripts' folder, creates it, names the files and removes old ones.
 * TranscriptFileName starts with the UTC time in fixed-width digits, so that order by name is
 * order by time. KeepNewestTranscripts relies on that, and on IsTranscriptFileName to pass over
 * other files, so the two name functions must change together. An empty result from
 * TranscriptFolder means that the environment names no place.
 */
#include "upgrade/TranscriptFolder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "upgrade/Timestamp.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t LongestPortPart = 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' || c == '_';
}

std::string Joined(const std::string& folder, const char* name) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    if (folder.empty() || folder.back() == separator) return folder + name;
    return folder + separator + name;
}

}  // namespace

std::string TranscriptFolder(const TEnvironment& environment) {
    // An absent function, an unset variable and an empty one all give an empty string.
    const auto value = [&environment](const char* name) {
        const char* text = environment ? environment(name) : nullptr;
        return std::string(text != nullptr ? text : "");
    };
#ifdef _WIN32
    const std::string local = value("LOCALAPPDATA");
    return local.empty() ? std::string() : Joined(local, "KAVRIN");
#else
    // A relative XDG_STATE_HOME is to be ignored.
    const std::string state = value("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') return Joined(state, "kavrin-upgrade");
    const std::string home = value("HOME");
    if (home.empty()) return std::string();
    return Joined(Joined(home, ".local/state"), "kavrin-upgrade");
#endif
}

std::string TranscriptFileName(std::chrono::system_clock::time_point time, const std::string& portText) {
    const std::tm utc = UtcCalendarTime(std::chrono::system_clock::to_time_t(time));
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02dZ-", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    // Keeps what follows the last separator: "/dev/ttyUSB0" gives "ttyUSB0", while "/dev/" leaves
    // nothing and becomes "port".
    const size_t lastPart = portText.find_last_of("/\\");
    std::string port = lastPart == std::string::npos ? portText : portText.substr(lastPart + 1);
    if (port.empty()) port = "port";
    if (port.size() > LongestPortPart) port.resize(LongestPortPart);
    for (char& c : port)
        if (!IsPlain(c)) c = '_';
    return stamp + port + ".log";
}

bool IsTranscriptFileName(const std::string& name) {
    // 8 digits, '-', 6 digits, "Z-", at least one character, ".log"
    const std::string tail = ".log";
    // The shortest name has 17 + 1 + 4 = 22 characters; testing the size first keeps the indexes
    // below within the name.
    if (name.size() < 17 + 1 + tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = 0; i < 15; ++i) {
        const bool digitWanted = i != 8;
        if (digitWanted ? !IsDigit(name[i]) : name[i] != '-') return false;
    }
    return name.compare(15, 2, "Z-") == 0 &&
           std::all_of(name.begin() + 17, name.end() - static_cast<std::ptrdiff_t>(tail.size()), IsPlain);
}

bool MakeTranscriptFolder(const std::string& folder, std::string& error) {
    std::error_code failure;
    const bool made = fs::create_directories(fs::path(folder), failure);
    // An existing folder gives false without an error, so its permissions are left alone further
    // down.
    if (failure) {
        error = failure.message();
        return false;
    }
    if (!fs::is_directory(fs::path(folder), failure)) {
        error = "not a folder";
        return false;
    }
    // The transcripts say which receivers and ports a user worked on: a folder of the user's own.
    if (made) fs::permissions(fs::path(folder), fs::perms::owner_all, fs::perm_options::replace, failure);
    return true;
}

void KeepNewestTranscripts(const std::string& folder, size_t keep) {
    std::error_code failure;
    std::vector<std::string> names;
    // These overloads report errors instead of throwing; an error ends the loop with the names
    // gathered so far.
    for (fs::directory_iterator entry(fs::path(folder), failure), end; !failure && entry != end;
         entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        if (IsTranscriptFileName(name) && entry->is_regular_file(failure)) names.push_back(name);
    }
    if (names.size() <= keep) return;
    std::sort(names.begin(), names.end());
    // The oldest sort first: with 5 names and keep at 3, indexes 0 and 1 are removed.
    for (size_t i = 0; i + keep < names.size(); ++i) fs::remove(fs::path(Joined(folder, names[i].c_str())), failure);
}
