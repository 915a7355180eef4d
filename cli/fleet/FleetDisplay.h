// What the supervisor shows on stderr. On a terminal one live line per receiver, redrawn in
// place and fitting the width; off a terminal each run's own stderr lines, every one prefixed
// with its port; quiet shows nothing until the summary. The summary table ends every mode.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/OutputStream.h"
#include "cli/fleet/PortRun.h"
#include "cli/fleet/RunJson.h"

class TFleetDisplay {
public:
    enum class TMode { Quiet, Plain, Live };

    // columns: the terminal's width; 0 when stderr is no terminal (the summary is then not wrapped).
    TFleetDisplay(TMode mode, TOutputStream& err, int columns, const std::vector<TPortRun>& runs);

    TMode Mode() const { return FMode; }

    // A line a run wrote on its stderr.
    void RunLine(const TPortRun& run, const std::string& line);
    // A run's notice or error (the power-cycle advice, a port error): on a terminal a lasting line
    // above the live lines, prefixed with the port; off it the run's stderr line says it already.
    void RunNotice(const TPortRun& run, const std::string& text);
    // The supervisor's own lasting line, not in quiet mode.
    void Line(const std::string& text);
    // Something changed: the live lines are redrawn, at most every RedrawInterval.
    void Changed();
    // Takes the live lines off the screen before stdout writes to the same terminal.
    void ClearLive();
    // The live lines once more with every result, for good.
    void Finish();
    // "PORT  OUTCOME  TIME  RESULT", one row a port, and a count of the outcomes; fitted to the
    // terminal.
    void Summary(const std::vector<TPortOutcome>& ports);

    static constexpr std::chrono::milliseconds RedrawInterval{100};

private:
    void Redraw();

    TMode FMode;
    TOutputStream& FErr;
    size_t FColumns;
    bool FWidthKnown;
    const std::vector<TPortRun>& FRuns;
    size_t FPortWidth = 0;
    size_t FShownLines = 0;
    std::chrono::steady_clock::time_point FLastDraw;
};

// The table alone, for any stream: the first column names the station where the ports are named
// ("STATION"), else the port. Within columns (0: any width) the result text wraps at blanks,
// beneath its heading; where fewer than MinResultColumns would be left for it, it stands on lines
// of its own below its row, indented by ResultIndent.
constexpr size_t MinResultColumns = 24;
constexpr size_t ResultIndent = 4;
std::string SummaryTable(const std::vector<TPortOutcome>& ports, size_t columns = 0);
