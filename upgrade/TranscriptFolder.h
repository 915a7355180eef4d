// Where the wizard keeps the transcripts of its sessions, one file each, for the user to send to a
// support desk: $XDG_STATE_HOME/kavrin-upgrade (by default ~/.local/state/kavrin-upgrade) on Linux,
// %LOCALAPPDATA%\KAVRIN on Windows. Files are named by the time (UTC) and the port, so that their
// names sort as they were made, and only the newest are kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// Reads an environment variable; nullptr when it is not set.
using TEnvironment = std::function<const char*(const char*)>;

constexpr size_t TranscriptsKept = 50;

// The folder for this system, from the environment; empty when the environment names none.
std::string TranscriptFolder(const TEnvironment& environment);

// "20261218-041502Z-ttyUSB0.log": the port's last path part, anything but letters, digits, '.',
// '-' and '_' made '_', at most 40 characters.
std::string TranscriptFileName(std::chrono::system_clock::time_point time, const std::string& portText);

// Whether a file name is one TranscriptFileName makes.
bool IsTranscriptFileName(const std::string& name);

// Creates the folder and its parents if need be, readable by the user alone; false and the reason
// when it cannot be made.
bool MakeTranscriptFolder(const std::string& folder, std::string& error);

// Removes the oldest transcripts in the folder until `keep` are left. Other files are never
// touched; a file that cannot be removed stays.
void KeepNewestTranscripts(const std::string& folder, size_t keep = TranscriptsKept);
