/*
 * Turns the results of one line probe into a report on out, a verdict on err and an exit status.
 * ProbePort resolves the port name, runs ProbeLine, then hands the same results to ProbeReportText
 * and AnythingHeard. A port error ends the run before any report is written.
 */
#include "cli/LineProbeCommand.h"

#include <cstdio>
#include <cstdlib>

#include "Comport/PortPath.h"
#include "Comport/comm.h"
#include "cli/ExitStatus.h"
#include "cli/PortErrorText.h"

std::string ProbeReportText(const std::vector<TProbeResult>& results) {
    std::string text;
    for (const TProbeResult& result : results) {
        char rate[48];
        // A negative Baud marks a rate the port refused, so its magnitude is printed: -115200
        // still shows as 115200 baud.
        std::snprintf(rate, sizeof rate, "%7ld baud%s: ", static_cast<long>(std::labs(result.Baud)),
                      result.AfterPoll ? " after one \"?\"" : "");
        text += rate;
        text += result.Baud < 0    ? "not a rate this port can be set to"
                : result.AfterPoll ? DescribePolledLine(result.Heard)
                                   : DescribeProbedLine(result.Heard);
        text += "\n";
    }
    return text;
}

bool AnythingHeard(const std::vector<TProbeResult>& results) {
    // Refused rates are skipped whatever their byte count; a single byte at an accepted rate is
    // enough, and an empty list counts as silence.
    for (const TProbeResult& result : results)
        if (result.Baud > 0 && result.Heard.Bytes > 0) return true;
    return false;
}

int ProbePort(const std::string& port, bool quiet, TOutputStream& out, TOutputStream& err) {
    const std::string path = PortPathFor(port);
    char intro[160];
    std::snprintf(intro, sizeof intro,
                  "Listening on %s for %.0f s at each rate, then sending one \"?\" at 115200 baud...\n", path.c_str(),
                  ProbeSecondsPerRate);
    if (!quiet) err.Write(intro);
    std::vector<TProbeResult> results;
    try {
        results = ProbeLine(path, ProbeSecondsPerRate, ProbePollSeconds);
    } catch (const ECommError& error) {
        // A failed open has no operation under way to name, so it gets its own wording.
        const std::string what = error.Code == CommErrorCode::OpenFailed
                                     ? "cannot open " + path
                                     : "port " + path + " failed while " + PortOperationText(error.Code);
        err.Write("kavrin-upgrade-cli: " + what + ": " + PortErrorText(error.SystemError) + "\n");
        const std::string hint = PortErrorHint(error.SystemError);
        if (!hint.empty()) err.Write(hint + "\n");
        return ExitPortError;
    }
    out.Write(ProbeReportText(results));
    const bool heard = AnythingHeard(results);
    // Only the last result is examined, so the polled one must stay at the end of the list.
    const bool greeted =
        !results.empty() && results.back().AfterPoll && results.back().Heard.Kind == TLineHeardKind::Greeting;
    if (!quiet)
        err.Write(greeted ? "A receiver waiting in its bootloader answered.\n"
                  : heard ? "Something was heard on the line.\n"
                          : "The line is silent at every rate and after the poll: check the cable, power and port.\n");
    // The status follows the bytes heard, not the greeting, and quiet does not alter it.
    return heard ? ExitSuccess : ExitFailed;
}
