// The JSON lines of --json, in one place for the program that writes them (TJsonLines) and the
// supervisor that reads its runs' lines and writes them on (cli/fleet/RunJson). Every object has
// "type" and "time" first; docs/json-lines.md lists every type with an example. The "start"
// object carries "schema": a tool that reads the lines checks it, and it grows by one whenever a
// field changes its meaning or goes away (new fields do not change it).
#pragma once

namespace JsonSchema {

constexpr int Version = 1;

// The types.
constexpr const char* Start = "start";
constexpr const char* Log = "log";
constexpr const char* Action = "action";
constexpr const char* Notice = "notice";
constexpr const char* Status = "status";
constexpr const char* Progress = "progress";
constexpr const char* Error = "error";
constexpr const char* Result = "result";
constexpr const char* Summary = "summary";      // the supervisor's, after every run of several ports
constexpr const char* AttemptType = "attempt";  // a further attempt begins

// The fields.
constexpr const char* Type = "type";
constexpr const char* Time = "time";
constexpr const char* Schema = "schema";    // start
constexpr const char* Program = "program";  // start
constexpr const char* ProgramVersion = "version";
constexpr const char* Port = "port";        // start; with several ports every object
constexpr const char* Station = "station";  // with several ports, every object of a named port
constexpr const char* Path = "path";        // start
constexpr const char* Command = "command";  // start
constexpr const char* Images = "images";    // start: one object a run
constexpr const char* Source = "source";    // an image: "built-in" or the file
constexpr const char* Size = "size";
constexpr const char* RecordLines = "record_lines";
constexpr const char* DataBytes = "data_bytes";
constexpr const char* Crc32 = "crc32";
constexpr const char* Text = "text";  // log, action, notice, status, error, result
constexpr const char* Run = "run";    // progress and an image: "firmware", "settings-reset", "restart"
constexpr const char* Percent = "percent";
constexpr const char* Sent = "sent";
constexpr const char* Total = "total";
constexpr const char* Rate = "rate";
constexpr const char* SecondsLeft = "seconds_left";
constexpr const char* Outcome = "outcome";  // result, summary and each of its ports
constexpr const char* ExitStatus = "exit_status";
constexpr const char* Reason = "reason";                       // result: why the run did not succeed, as one word
constexpr const char* Restarted = "restarted";                 // result: the receiver was sent "S"
constexpr const char* RestartedBecause = "restarted_because";  // result, when restarted: why
constexpr const char* Attempt = "attempt";                     // result and attempt: which attempt, from 1
constexpr const char* Attempts = "attempts";  // attempt: the most there will be; each port of the summary
constexpr const char* Ports = "ports";        // summary
constexpr const char* Seconds = "seconds";    // each port of the summary

// The runs of progress and of the images.
constexpr const char* FirmwareRun = "firmware";
constexpr const char* SettingsResetRun = "settings-reset";
constexpr const char* RestartRun = "restart";

}  // namespace JsonSchema
