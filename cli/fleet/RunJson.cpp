#include "cli/fleet/RunJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/output/JsonLines.h"

namespace {

using json = nlohmann::ordered_json;

std::string Dump(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

std::optional<TRunKind> RunKind(const std::string& name) {
    if (name == "firmware") return TRunKind::Firmware;
    if (name == "settings-reset") return TRunKind::SettingsReset;
    if (name == "restart") return TRunKind::Restart;
    return std::nullopt;
}

template <typename T>
std::optional<T> Optional(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<T>();
}

TProgress ProgressOf(const json& object) {
    TProgress progress;
    progress.Run = RunKind(object.value("run", "")).value_or(TRunKind::Firmware);
    progress.Percent = Optional<int>(object, "percent").value_or(0);
    const auto sent = Optional<int64_t>(object, "sent");
    const auto total = Optional<int64_t>(object, "total");
    if (sent && total) progress.Transfer = TTransfer{*sent, *total};
    progress.BytesPerSecond = Optional<double>(object, "rate");
    progress.SecondsLeft = Optional<double>(object, "seconds_left");
    return progress;
}

}  // namespace

bool ParseRunLine(const std::string& line, TRunEvent& event) {
    const json object = json::parse(line, nullptr, false);
    if (!object.is_object() || !object.contains("type") || !object["type"].is_string()) return false;
    event = TRunEvent();
    event.Type = object["type"].get<std::string>();
    if (object.contains("text") && object["text"].is_string()) event.Text = object["text"].get<std::string>();
    if (event.Type == "progress") event.Progress = ProgressOf(object);
    if (event.Type == "result") event.ExitStatus = Optional<int>(object, "exit_status").value_or(-1);
    return true;
}

std::string TaggedLine(const std::string& line, const std::string& port, const std::string& station) {
    json object = json::parse(line, nullptr, false);
    if (!object.is_object()) object = {{"type", "log"}, {"text", line}};
    json tagged;
    for (const char* key : {"type", "time"})
        if (object.contains(key)) tagged[key] = object[key];
    tagged["port"] = port;
    if (!station.empty()) tagged["station"] = station;
    for (const auto& item : object.items())
        if (!tagged.contains(item.key())) tagged[item.key()] = item.value();
    return Dump(tagged);
}

std::string ResultLine(const std::string& port, int exitStatus, const std::string& text,
                       std::chrono::system_clock::time_point time, const std::string& station) {
    json object = {{"type", "result"}, {"time", IsoTimestamp(time)}, {"port", port}};
    if (!station.empty()) object["station"] = station;
    object.update(json{{"outcome", OutcomeName(exitStatus)}, {"exit_status", exitStatus}, {"text", text}});
    return Dump(object);
}

std::string SummaryLine(const std::vector<TPortOutcome>& ports, int exitStatus,
                        std::chrono::system_clock::time_point time) {
    json list = json::array();
    for (const TPortOutcome& port : ports) {
        json entry = {{"port", port.Port}};
        if (!port.Station.empty()) entry["station"] = port.Station;
        entry.update(json{{"outcome", OutcomeName(port.ExitStatus)},
                          {"exit_status", port.ExitStatus},
                          {"text", port.Text},
                          {"seconds", std::round(port.Seconds * 10) / 10}});
        list.push_back(entry);
    }
    return Dump({{"type", "summary"},
                 {"time", IsoTimestamp(time)},
                 {"outcome", OutcomeName(exitStatus)},
                 {"exit_status", exitStatus},
                 {"ports", list}});
}
