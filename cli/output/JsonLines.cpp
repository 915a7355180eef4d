#include "cli/output/JsonLines.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "cli/ExitStatus.h"
#include "host/HostServices.h"

namespace {

using json = nlohmann::ordered_json;

const char* RunName(TRunKind run) {
    switch (run) {
        case TRunKind::Firmware: return "firmware";
        case TRunKind::SettingsReset: return "settings-reset";
        case TRunKind::Restart: return "restart";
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
    json object = {{"type", type}, {"time", IsoTimestamp(clock())}};
    object.update(fields);
    out.Write(object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace

TJsonLines::TJsonLines(TOutputStream& out, TWallClock clock) : FOut(out), FClock(std::move(clock)) {}

void TJsonLines::Start(const TSessionStart& start) {
    json images = json::array();
    for (const TSentImage& image : start.Images) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(image.Crc32));
        images.push_back({{"run", image.Run},
                          {"source", image.Source},
                          {"size", image.Size},
                          {"record_lines", image.RecordLines},
                          {"data_bytes", image.DataBytes},
                          {"crc32", crc}});
    }
    Emit(FOut, FClock, "start",
         {{"program", "kavrin-upgrade-cli"},
          {"version", start.Version},
          {"port", start.Port},
          {"path", start.Path},
          {"command", start.CommandLine},
          {"images", images}});
}

void TJsonLines::Log(const std::string& line) {
    FLastLog = line;
    Emit(FOut, FClock, "log", {{"text", line}});
}
void TJsonLines::Action(const std::string& text) { Emit(FOut, FClock, "action", {{"text", text}}); }
void TJsonLines::Notice(const std::string& text) { Emit(FOut, FClock, "notice", {{"text", text}}); }
void TJsonLines::Error(const std::string& text) { Emit(FOut, FClock, "error", {{"text", text}}); }

void TJsonLines::Status(const std::string& text) {
    // An activity-log line reaches the status line too; it is sent once, as a log line.
    if (text == FLastStatus || text == FLastLog) return;
    FLastStatus = text;
    Emit(FOut, FClock, "status", {{"text", text}});
}

void TJsonLines::Progress(const TProgress& progress) {
    const int32_t now = HostClockMs();
    const int64_t sent = progress.Transfer ? progress.Transfer->Sent : -1;
    const bool news = !FProgressShown || progress.Run != FLastRun || progress.Percent != FLastPercent;
    const bool due =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FLastProgressMs)) >= ProgressIntervalMs;
    if (!news && !(due && sent != FLastSent)) return;
    FProgressShown = true;
    FLastRun = progress.Run;
    FLastPercent = progress.Percent;
    FLastSent = sent;
    FLastProgressMs = now;

    json fields = {{"run", RunName(progress.Run)}, {"percent", progress.Percent}};
    fields["sent"] = progress.Transfer ? json(progress.Transfer->Sent) : json(nullptr);
    fields["total"] = progress.Transfer ? json(progress.Transfer->Total) : json(nullptr);
    fields["rate"] =
        progress.BytesPerSecond ? json(static_cast<int64_t>(*progress.BytesPerSecond + 0.5)) : json(nullptr);
    fields["seconds_left"] =
        progress.SecondsLeft ? json(static_cast<int64_t>(*progress.SecondsLeft + 0.999)) : json(nullptr);
    Emit(FOut, FClock, "progress", fields);
}

void TJsonLines::Result(const TSessionResult& result) {
    json fields = {
        {"outcome", OutcomeName(result.ExitStatus)}, {"exit_status", result.ExitStatus}, {"text", result.Line}};
    if (!result.Reason.empty()) fields["reason"] = result.Reason;
    Emit(FOut, FClock, "result", fields);
}
