// The supervisor reads each run's JSON lines (the single run's --json, cli/output/JsonSchema.h)
// and writes them on with the port in every object, then a summary object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output/ProgressText.h"
#include "upgrade/Timestamp.h"

// What one line of a run says, as far as the supervisor needs it.
struct TRunEvent {
    std::string Type;                   // "start", "log", "action", "progress", "result", ...
    std::string Text;                   // of log, action, notice, status, error and result
    std::optional<TProgress> Progress;  // of progress
    int ExitStatus = -1;                // of result
    std::string Reason;                 // of result: why it did not succeed; "" after a success
    int Attempt = 0;                    // of attempt and result: which attempt, from 1; 0 when not told
};

// False when the line is no JSON object with a type.
bool ParseRunLine(const std::string& line, TRunEvent& event);

// The same object with "port" (and "station" when the port is named) after "type" and "time". A
// line that is no JSON object becomes a "log" object of its text.
std::string TaggedLine(const std::string& line, const std::string& port, const std::string& station = "");

// A result object for a run that ended without writing one.
std::string ResultLine(const std::string& port, int exitStatus, const std::string& text,
                       std::chrono::system_clock::time_point time, const std::string& station = "");

struct TPortOutcome {
    std::string Port;
    int ExitStatus = 0;
    std::string Text;  // the run's result line
    double Seconds = 0;
    std::string Station;  // empty when the port has no name
    int Attempts = 0;     // how many attempts the run made; 0 when it did not tell
    const std::string& Label() const { return Station.empty() ? Port : Station; }
};

// {"type":"summary","time":...,"outcome":...,"exit_status":...,"ports":[{"port",("station"),"outcome","exit_status","text","seconds","attempts"}]}
std::string SummaryLine(const std::vector<TPortOutcome>& ports, int exitStatus,
                        std::chrono::system_clock::time_point time);
