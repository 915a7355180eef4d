#include "cli/fleet/FleetDisplay.h"

#include <algorithm>
#include <map>

#include "cli/ExitStatus.h"
#include "cli/output/JsonLines.h"

namespace {

std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

TFleetDisplay::TFleetDisplay(TMode mode, TOutputStream& err, int columns, const std::vector<TPortRun>& runs)
    : FMode(mode), FErr(err), FColumns(columns > 1 ? static_cast<size_t>(columns - 1) : 1), FRuns(runs) {
    for (const TPortRun& run : runs) FPortWidth = std::max(FPortWidth, run.Port.size());
}

void TFleetDisplay::RunLine(const TPortRun& run, const std::string& line) {
    if (FMode == TMode::Plain) FErr.Write(run.Port + ": " + line + "\n");
}

void TFleetDisplay::RunNotice(const TPortRun& run, const std::string& text) {
    if (FMode == TMode::Live) Line(run.Port + ": " + text);
}

void TFleetDisplay::Line(const std::string& text) {
    if (FMode == TMode::Quiet) return;
    ClearLive();
    FErr.Write(text + "\n");
    Changed();
}

void TFleetDisplay::Changed() {
    if (FMode != TMode::Live) return;
    const auto now = std::chrono::steady_clock::now();
    if (FShownLines > 0 && now - FLastDraw < RedrawInterval) return;
    Redraw();
}

void TFleetDisplay::Redraw() {
    // Back to the first live line, then each line rewritten and the rest of it cleared.
    std::string text;
    if (FShownLines > 0) text += "\x1b[" + std::to_string(FShownLines) + "A";
    for (const TPortRun& run : FRuns) text += "\r" + run.LiveText(FPortWidth, FColumns) + "\x1b[K\n";
    FErr.Write(text);
    FShownLines = FRuns.size();
    FLastDraw = std::chrono::steady_clock::now();
}

void TFleetDisplay::ClearLive() {
    if (FMode != TMode::Live || FShownLines == 0) return;
    FErr.Write("\x1b[" + std::to_string(FShownLines) + "A\r\x1b[J");
    FShownLines = 0;
}

void TFleetDisplay::Finish() {
    if (FMode == TMode::Live) Redraw();
}

void TFleetDisplay::Summary(const std::vector<TPortOutcome>& ports) {
    if (FMode != TMode::Quiet) FErr.Write("\n");
    FErr.Write(SummaryTable(ports));
}

std::string SummaryTable(const std::vector<TPortOutcome>& ports) {
    size_t portWidth = 4;
    size_t outcomeWidth = 7;
    std::map<std::string, int> counts;
    for (const TPortOutcome& port : ports) {
        portWidth = std::max(portWidth, port.Port.size());
        outcomeWidth = std::max(outcomeWidth, std::string(OutcomeName(port.ExitStatus)).size());
        ++counts[OutcomeName(port.ExitStatus)];
    }
    std::string table =
        Padded("PORT", portWidth) + "  " + Padded("OUTCOME", outcomeWidth) + "  " + Padded("TIME", 7) + "  RESULT\n";
    for (const TPortOutcome& port : ports)
        table += Padded(port.Port, portWidth) + "  " + Padded(OutcomeName(port.ExitStatus), outcomeWidth) + "  " +
                 Padded(DurationText(port.Seconds), 7) + "  " + port.Text + "\n";
    std::string count = std::to_string(ports.size()) + (ports.size() == 1 ? " receiver:" : " receivers:");
    for (const char* outcome : {"success", "failed", "port-error", "cancelled", "usage"}) {
        const auto found = counts.find(outcome);
        if (found != counts.end()) count += " " + std::to_string(found->second) + " " + outcome + ",";
    }
    count.back() = '\n';
    return table + count;
}
