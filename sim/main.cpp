// kavrin-sim: a simulated KAVRIN receiver on a pseudo-terminal.
#include <cstdio>
#include <string>

#include "EventLog.h"
#include "LineSpeed.h"
#include "Options.h"
#include "Signals.h"
#include "Simulator.h"

int main(int argc, char** argv) {
    using namespace kavrin::sim;
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
        case ParseOutcome::Help: std::fputs(HelpText("kavrin-sim").c_str(), stdout); return 0;
        case ParseOutcome::Version: std::fputs(VersionText("kavrin-sim").c_str(), stdout); return 0;
        // A command line that does not parse ends with 1; signals or an event log that cannot be
        // set up end with 2.
        case ParseOutcome::Error: std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str()); return 1;
        case ParseOutcome::Run: break;
    }
    // A terminalBaud of 0 leaves the mapping out.
    if (options.terminalBaud != 0) MapTerminalRate(options.terminalBaud, options.meantBaud);
    Signals signals;
    if (!signals.Install()) {
        std::perror("kavrin-sim: signals");
        return 2;
    }
    EventLog log;
    if (!options.eventsPath.empty() && !log.Open(options.eventsPath, error)) {
        std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str());
        return 2;
    }
    // Declared last, so it is destroyed first: options, log and signals outlive it. The log is
    // handed over even when no path was given and nothing was opened.
    Simulator simulator(options, log, signals);
    return simulator.Run();
}
