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
// An image, and the start for all of them: whether a trusted key's signature was checked (a
// built-in image is trusted as part of the program); false with --unsigned.
constexpr const char* Verified = "verified";
constexpr const char* KeyId = "key_id";          // the key that signed an image file
constexpr const char* KeySource = "key_source";  // "built-in primary", "built-in backup", "local FILE", "program"
constexpr const char* ImageVersion = "version";  // the signature's version word
constexpr const char* Blake2b = "blake2b";       // BLAKE2b-512 of the image bytes sent
constexpr const char* Text = "text";             // log, action, notice, status, error, result
constexpr const char* Run = "run";               // progress and an image: "firmware", "settings-reset", "restart"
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

// The result's "after_restart" object, when the line was listened to after the restart, and its
// fields ("text" too).
constexpr const char* AfterRestart = "after_restart";
constexpr const char* Heard = "heard";         // "running", "bootloader", "bytes-only" or "nothing"
constexpr const char* Baud = "baud";           // the rate of what was heard; null for nothing
constexpr const char* Nmea = "nmea";           // the lines were NMEA sentences
constexpr const char* CutShort = "cut_short";  // ended before its answer or its limit
constexpr const char* ListenedMs = "listened_ms";

// The runs of progress and of the images.
constexpr const char* FirmwareRun = "firmware";
constexpr const char* SettingsResetRun = "settings-reset";
constexpr const char* RestartRun = "restart";

}  // namespace JsonSchema
