/*
 * Writes the fleet's progress and its closing table to stderr. In live mode Redraw rewrites one
 * line per run over the block drawn before; FShownLines holds how many of those lines stand above
 * the cursor, and ClearLive sets it to 0 after erasing them, so that other output can take their
 * place. Changed limits how often that happens, while Finish draws whatever the interval says.
 * FRuns belongs to the caller, must outlive the display and is read anew at each redraw.
 * SummaryTable keeps no state and turns outcomes into text.
 */
#include "cli/fleet/FleetDisplay.h"

#include <algorithm>
#include <map>

#include "cli/ExitStatus.h"
#include "cli/TextWrap.h"
#include "cli/output/JsonLines.h"

namespace {

std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

TFleetDisplay::TFleetDisplay(TMode mode, TOutputStream& err, int columns, const std::vector<TPortRun>& runs)
    : FMode(mode),
      FErr(err),
      FColumns(columns > 1 ? static_cast<size_t>(columns - 1) : 1),
      FWidthKnown(columns > 0),
      FRuns(runs) {
    for (const TPortRun& run : runs) FPortWidth = std::max(FPortWidth, run.Label().size());
}

void TFleetDisplay::RunLine(const TPortRun& run, const std::string& line) {
    if (FMode == TMode::Plain) FErr.Write(run.Label() + ": " + line + "\n");
}

void TFleetDisplay::RunNotice(const TPortRun& run, const std::string& text) {
    if (FMode == TMode::Live) Line(run.Label() + ": " + text);
}

void TFleetDisplay::Line(const std::string& text) {
    if (FMode == TMode::Quiet) return;
    // The block is erased first, so the text lands where it began. Changed then draws the block
    // again beneath it at once, because FShownLines is 0 and the interval counts only while lines
    // are shown.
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
    // Every live line ends with a line feed, so the cursor rests one line below the block: with 3
    // lines shown, 3 up is the first of them. This count holds only while no live line wraps,
    // hence the cut to FColumns.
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
    FErr.Write(SummaryTable(ports, FWidthKnown ? FColumns : 0));
}

std::string SummaryTable(const std::vector<TPortOutcome>& ports, size_t columns) {
    bool named = false;
    for (const TPortOutcome& port : ports) named = named || !port.Station.empty();
    const std::string firstHeading = named ? "STATION" : "PORT";
    size_t labelWidth = firstHeading.size();
    size_t outcomeWidth = 7;
    std::map<std::string, int> counts;
    for (const TPortOutcome& port : ports) {
        labelWidth = std::max(labelWidth, port.Label().size());
        outcomeWidth = std::max(outcomeWidth, std::string(OutcomeName(port.ExitStatus)).size());
        ++counts[OutcomeName(port.ExitStatus)];
    }
    // Labels of up to 5 characters and outcomes of up to 7 put the result at 5 + 2 + 7 + 2 + 7 + 2
    // = 25, so it stands beside the row from 25 + 24 = 49 columns on.
    const size_t resultColumn = labelWidth + 2 + outcomeWidth + 2 + 7 + 2;
    // The result wraps at blanks beneath its heading; where that leaves it too little room, it
    // goes on lines of its own below the row, indented.
    const bool beside = columns == 0 || columns >= resultColumn + MinResultColumns;
    const std::string resultIndent = beside ? std::string(resultColumn, ' ') : std::string(ResultIndent, ' ');
    const size_t resultWidth = columns == 0 ? std::string::npos : columns - resultIndent.size();

    std::string table = Padded(firstHeading, labelWidth) + "  " + Padded("OUTCOME", outcomeWidth) + "  " +
                        (beside ? Padded("TIME", 7) + "  RESULT\n" : "TIME\n");
    for (const TPortOutcome& port : ports) {
        std::string row = Padded(port.Label(), labelWidth) + "  " + Padded(OutcomeName(port.ExitStatus), outcomeWidth) +
                          "  " + DurationText(port.Seconds);
        // A run that needed more than one attempt says so before its result.
        const std::string text =
            port.Attempts > 1 ? "(" + std::to_string(port.Attempts) + " attempts) " + port.Text : port.Text;
        const std::vector<std::string> result = WrapWords(text, resultWidth);
        for (size_t i = 0; i < result.size(); ++i)
            row = i == 0 && beside ? Padded(row, resultColumn) + result[i] : row + "\n" + resultIndent + result[i];
        table += row + "\n";
    }
    std::string count = std::to_string(ports.size()) + (ports.size() == 1 ? " receiver:" : " receivers:");
    for (const char* outcome : {"success", "failed", "port-error", "cancelled", "usage"}) {
        const auto found = counts.find(outcome);
        if (found != counts.end()) count += " " + std::to_string(found->second) + " " + outcome + ",";
    }
    // Each outcome added a comma, and the last one becomes the line feed, as in "3 receivers: 2
    // success, 1 failed". Without ports it is the colon that is replaced.
    count.back() = '\n';
    return table + count;
}
