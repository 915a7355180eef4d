/*
 * Turns the events of a run into JSON lines on one stream. Each handler builds its own fields and
 * hands them to Emit, which puts type and time in front and writes the object as a single line.
 * Log, Status and Progress also remember what they last sent: Status drops a text that repeats the
 * last log or status line, and Progress measures itself against the last progress line written.
 * The other handlers write at once and keep no state.
 */
#include "cli/output/JsonLines.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/output/JsonSchema.h"
#include "host/HostServices.h"

namespace {

using json = nlohmann::ordered_json;

const char* RunName(TRunKind run) {
    switch (run) {
        case TRunKind::Firmware: return JsonSchema::FirmwareRun;
        case TRunKind::SettingsReset: return JsonSchema::SettingsResetRun;
        case TRunKind::Restart: return JsonSchema::RestartRun;
    }
    return "";
}

}  // namespace

const char* OutcomeName(int exitStatus) {
    switch (exitStatus) {
        case ExitSuccess: return "success";
        case ExitFailed: return "failed";
        case ExitUsage: return "usage";
        case ExitCancelled: return "cancelled";
        case ExitPortError: return "port-error";
        default: return "unknown";
    }
}

namespace {

// One object, one line; the type and the time first.
void Emit(TOutputStream& out, const TWallClock& clock, const char* type, json fields) {
    // The ordered object keeps insertion order, so these two keys lead whatever the fields hold. A
    // field that used one of the two names would overwrite the value here.
    json object = {{JsonSchema::Type, type}, {JsonSchema::Time, IsoTimestamp(clock())}};
    object.update(fields);
    // Line breaks inside a text are escaped, so the newline added here is the only one in the
    // line. Without the replace handler, dump() throws on bytes that are not UTF-8.
    out.Write(object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace

TJsonLines::TJsonLines(TOutputStream& out, TWallClock clock) : FOut(out), FClock(std::move(clock)) {}

void TJsonLines::Start(const TSessionStart& start) {
    json images = json::array();
    // One unverified image turns this false for the whole start; an empty list, as for a restart,
    // leaves it true.
    bool verified = true;
    for (const TSentImage& image : start.Images) {
        verified = verified && image.Verified;
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(image.Crc32));
        images.push_back({{JsonSchema::Run, image.Run},
                          {JsonSchema::Source, image.Source},
                          {JsonSchema::Size, image.Size},
                          {JsonSchema::RecordLines, image.RecordLines},
                          {JsonSchema::DataBytes, image.DataBytes},
                          {JsonSchema::Crc32, crc},
                          {JsonSchema::Verified, image.Verified},
                          {JsonSchema::KeyId, image.KeyId},
                          {JsonSchema::KeySource, image.KeySource},
                          {JsonSchema::ImageVersion, image.Version},
                          {JsonSchema::Blake2b, image.Blake2b}});
    }
    Emit(FOut, FClock, JsonSchema::Start,
         {{JsonSchema::Schema, JsonSchema::Version},
          {JsonSchema::Program, "kavrin-upgrade-cli"},
          {JsonSchema::ProgramVersion, start.Version},
          {JsonSchema::Port, start.Port},
          {JsonSchema::Path, start.Path},
          {JsonSchema::Command, start.CommandLine},
          {JsonSchema::Images, images},
          {JsonSchema::Verified, verified}});
}

void TJsonLines::Log(const std::string& line) {
    // Kept for Status, which compares with the latest log line only, so the log line has to arrive
    // before its echo.
    FLastLog = line;
    Emit(FOut, FClock, JsonSchema::Log, {{JsonSchema::Text, line}});
}
void TJsonLines::Action(const std::string& text) { Emit(FOut, FClock, JsonSchema::Action, {{JsonSchema::Text, text}}); }
void TJsonLines::Notice(const std::string& text) { Emit(FOut, FClock, JsonSchema::Notice, {{JsonSchema::Text, text}}); }
void TJsonLines::Error(const std::string& text) { Emit(FOut, FClock, JsonSchema::Error, {{JsonSchema::Text, text}}); }

void TJsonLines::Status(const std::string& text) {
    // An activity-log line reaches the status line too; it is sent once, as a log line.
    if (text == FLastStatus || text == FLastLog) return;
    FLastStatus = text;
    Emit(FOut, FClock, JsonSchema::Status, {{JsonSchema::Text, text}});
}

void TJsonLines::Progress(const TProgress& progress) {
    const int32_t now = HostClockMs();
    const int64_t sent = progress.Transfer ? progress.Transfer->Sent : -1;
    const bool news = !FProgressShown || progress.Run != FLastRun || progress.Percent != FLastPercent;
    // Subtracting as unsigned keeps the interval right when the millisecond counter wraps: from
    // 2147483147 to -2147483149 is 1000 ms, where a signed subtraction would overflow.
    const bool due =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastProgressMs)) >= ProgressIntervalMs;
    // A new run or percentage goes out at once. Otherwise both the interval and a changed byte
    // count are needed: at a steady 42%, more bytes after 400 ms are held back, and a stalled
    // transfer writes nothing however long it lasts. The remembered values change only when a line
    // is written, so the interval counts from that line.
    if (!news && !(due && sent != FLastSent)) return;
    FProgressShown = true;
    FLastRun = progress.Run;
    FLastPercent = progress.Percent;
    FLastSent = sent;
    FLastProgressMs = now;

    json fields = {{JsonSchema::Run, RunName(progress.Run)}, {JsonSchema::Percent, progress.Percent}};
    // Unknown values are written as null, so the keys of a progress object are the same each time.
    fields[JsonSchema::Sent] = progress.Transfer ? json(progress.Transfer->Sent) : json(nullptr);
    fields[JsonSchema::Total] = progress.Transfer ? json(progress.Transfer->Total) : json(nullptr);
    fields[JsonSchema::Rate] =
        progress.BytesPerSecond ? json(static_cast<int64_t>(*progress.BytesPerSecond + 0.5)) : json(nullptr);
    // Rounds up where the rate rounds to nearest: 0.2 s left gives 1, while exactly 12.0 stays 12.
    fields[JsonSchema::SecondsLeft] =
        progress.SecondsLeft ? json(static_cast<int64_t>(*progress.SecondsLeft + 0.999)) : json(nullptr);
    Emit(FOut, FClock, JsonSchema::Progress, fields);
}

void TJsonLines::Result(const TSessionResult& result) {
    json fields = {{JsonSchema::Outcome, OutcomeName(result.ExitStatus)},
                   {JsonSchema::ExitStatus, result.ExitStatus},
                   {JsonSchema::Text, result.Line}};
    if (!result.Reason.empty()) fields[JsonSchema::Reason] = result.Reason;
    const TAfterRestart& heard = result.AfterRestart;
    // The object is left out when nobody listened, which keeps that case apart from having
    // listened and heard nothing.
    if (heard.Listened)
        fields[JsonSchema::AfterRestart] = {{JsonSchema::Heard, AfterRestartKindName(heard.Kind)},
                                            {JsonSchema::Baud, heard.Baud != 0 ? json(heard.Baud) : json(nullptr)},
                                            {JsonSchema::Nmea, heard.Nmea},
                                            {JsonSchema::CutShort, heard.CutShort},
                                            {JsonSchema::ListenedMs, heard.ListenedMs},
                                            {JsonSchema::Text, DescribeAfterRestart(heard)}};
    fields[JsonSchema::Restarted] = result.Restarted;
    if (result.Restarted) fields[JsonSchema::RestartedBecause] = result.RestartedBecause;
    fields[JsonSchema::Attempt] = result.Attempt > 0 ? json(result.Attempt) : json(nullptr);
    Emit(FOut, FClock, JsonSchema::Result, fields);
}

// Leaves the remembered status and progress alone, so a text or percentage equal to the last one
// sent is still held back in the new attempt.
void TJsonLines::Attempt(const TAttemptStart& attempt) {
    Emit(FOut, FClock, JsonSchema::AttemptType,
         {{JsonSchema::Attempt, attempt.Attempt}, {JsonSchema::Attempts, attempt.Attempts}});
}
