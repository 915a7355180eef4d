/*
 * Translates between the JSON lines of a single run and those of the supervisor. ParseRunLine
 * reduces a line to the TRunEvent that updates the run's state, while TaggedLine passes the line
 * on in full with the port added. ResultLine and SummaryLine build their objects from scratch, for
 * a run that wrote no result and for the fleet as a whole. Output goes through Dump, and because
 * the objects are ordered_json, keys appear in the order in which the code inserts them.
 */
#include "cli/fleet/RunJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/output/JsonLines.h"
#include "cli/output/JsonSchema.h"

namespace {

using json = nlohmann::ordered_json;

// Indent -1 keeps the object on one line, which a reader going line by line needs. Bytes that are
// not valid UTF-8, possible in a port name, are replaced; by default dump would throw.
std::string Dump(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

std::optional<TRunKind> RunKind(const std::string& name) {
    if (name == JsonSchema::FirmwareRun) return TRunKind::Firmware;
    if (name == JsonSchema::SettingsResetRun) return TRunKind::SettingsReset;
    if (name == JsonSchema::RestartRun) return TRunKind::Restart;
    return std::nullopt;
}

template <typename T>
std::optional<T> Optional(const json& object, const char* key) {
    const auto found = object.find(key);
    // A missing key, a null and a value of another type all count as not told.
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<T>();
}

TProgress ProgressOf(const json& object) {
    TProgress progress;
    progress.Run = RunKind(object.value(JsonSchema::Run, "")).value_or(TRunKind::Firmware);
    progress.Percent = Optional<int>(object, JsonSchema::Percent).value_or(0);
    const auto sent = Optional<int64_t>(object, JsonSchema::Sent);
    const auto total = Optional<int64_t>(object, JsonSchema::Total);
    // A transfer needs both figures; one alone is dropped.
    if (sent && total) progress.Transfer = TTransfer{*sent, *total};
    progress.BytesPerSecond = Optional<double>(object, JsonSchema::Rate);
    progress.SecondsLeft = Optional<double>(object, JsonSchema::SecondsLeft);
    return progress;
}

}  // namespace

bool ParseRunLine(const std::string& line, TRunEvent& event) {
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
    // fails the test below.
    const json object = json::parse(line, nullptr, false);
    if (!object.is_object() || !object.contains(JsonSchema::Type) || !object[JsonSchema::Type].is_string())
        return false;
    event = TRunEvent();
    event.Type = object[JsonSchema::Type].get<std::string>();
    if (object.contains(JsonSchema::Text) && object[JsonSchema::Text].is_string())
        event.Text = object[JsonSchema::Text].get<std::string>();
    if (event.Type == JsonSchema::Progress) event.Progress = ProgressOf(object);
    if (event.Type == JsonSchema::Result || event.Type == JsonSchema::AttemptType)
        event.Attempt = Optional<int>(object, JsonSchema::Attempt).value_or(0);
    if (event.Type == JsonSchema::Result) {
        // A result without a status becomes -1, which MoreSerious ranks as a failure.
        event.ExitStatus = Optional<int>(object, JsonSchema::ExitStatus).value_or(-1);
        const auto reason = object.find(JsonSchema::Reason);
        if (reason != object.end() && reason->is_string()) event.Reason = reason->get<std::string>();
    }
    return true;
}

std::string TaggedLine(const std::string& line, const std::string& port, const std::string& station) {
    json object = json::parse(line, nullptr, false);
    if (!object.is_object()) object = {{JsonSchema::Type, JsonSchema::Log}, {JsonSchema::Text, line}};
    json tagged;
    // Type and time are copied first, port and station set next, and the rest follows. Keys
    // already present are skipped there, so a port in the run's own object cannot replace the one
    // given here.
    for (const char* key : {JsonSchema::Type, JsonSchema::Time})
        if (object.contains(key)) tagged[key] = object[key];
    tagged[JsonSchema::Port] = port;
    if (!station.empty()) tagged[JsonSchema::Station] = station;
    for (const auto& item : object.items())
        if (!tagged.contains(item.key())) tagged[item.key()] = item.value();
    return Dump(tagged);
}

std::string ResultLine(const std::string& port, int exitStatus, const std::string& text,
                       std::chrono::system_clock::time_point time, const std::string& station) {
    json object = {
        {JsonSchema::Type, JsonSchema::Result}, {JsonSchema::Time, IsoTimestamp(time)}, {JsonSchema::Port, port}};
    if (!station.empty()) object[JsonSchema::Station] = station;
    object.update(json{{JsonSchema::Outcome, OutcomeName(exitStatus)},
                       {JsonSchema::ExitStatus, exitStatus},
                       {JsonSchema::Text, text}});
    return Dump(object);
}

std::string SummaryLine(const std::vector<TPortOutcome>& ports, int exitStatus,
                        std::chrono::system_clock::time_point time) {
    json list = json::array();
    for (const TPortOutcome& port : ports) {
        json entry = {{JsonSchema::Port, port.Port}};
        if (!port.Station.empty()) entry[JsonSchema::Station] = port.Station;
        // The seconds are rounded to tenths: 12.34 * 10 = 123.4, rounded to 123, gives 12.3.
        entry.update(json{{JsonSchema::Outcome, OutcomeName(port.ExitStatus)},
                          {JsonSchema::ExitStatus, port.ExitStatus},
                          {JsonSchema::Text, port.Text},
                          {JsonSchema::Seconds, std::round(port.Seconds * 10) / 10}});
        // 0 means that the run told of no attempt, and null keeps that apart from a count.
        entry[JsonSchema::Attempts] = port.Attempts > 0 ? json(port.Attempts) : json(nullptr);
        list.push_back(entry);
    }
    return Dump({{JsonSchema::Type, JsonSchema::Summary},
                 {JsonSchema::Time, IsoTimestamp(time)},
                 {JsonSchema::Outcome, OutcomeName(exitStatus)},
                 {JsonSchema::ExitStatus, exitStatus},
                 {JsonSchema::Ports, list}});
}
