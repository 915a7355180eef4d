// kavrin-upgrade-cli: the wizard's upgrade scripted from a terminal. stdout carries the activity
// log; stderr the current action, the advice and the progress; the exit status tells the outcome.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliHost.h"
#include "cli/ExitStatus.h"
#include "cli/ImageChoice.h"
#include "cli/Options.h"
#include "cli/PortListing.h"
#include "cli/StatusDisplay.h"
#include "cli/StdoutSink.h"
#include "cli/TerminalInfo.h"
#include "cli/TerminalView.h"
#include "cli/UpgradeRun.h"

namespace {

void WriteToStderr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

TStatusDisplay::TMode DisplayMode(const TCliOptions& options) {
    if (options.Quiet) return TStatusDisplay::TMode::Quiet;
    return IsTerminal(stderr) ? TStatusDisplay::TMode::Live : TStatusDisplay::TMode::Plain;
}

}  // namespace

int main(int argc, char** argv) {
    const TParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "kavrin-upgrade-cli: %s\nTry 'kavrin-upgrade-cli --help'.\n", parsed.Error.c_str());
        return ExitUsage;
    }
    const TCliOptions& options = parsed.Options;
    if (options.Help || options.Version) {
        std::fputs((options.Help ? UsageText() : VersionText()).c_str(), stdout);
        return ExitSuccess;
    }
    if (options.ListPorts) return ListPorts(stdout);

    TImageChoice images;
    std::string error;
    if (!images.Prepare(options, error)) {
        std::fprintf(stderr, "kavrin-upgrade-cli: %s\n", error.c_str());
        return ExitUsage;
    }

    TStatusDisplay display(DisplayMode(options), WriteToStderr, TerminalColumns());
    const bool live = display.Mode() == TStatusDisplay::TMode::Live;
    TCliHost host(live);
    SetHostServices(&host);
    TStdoutSink sink(stdout, display, live && IsTerminal(stdout));
    SetReportSink(&sink);
    TTerminalView view(options, display, [&host] { return host.CancelSignalled(); });

    const int status = RunUpgrade(view, display, host, [&images](const char* type) { return images.Find(type); });

    SetReportSink(nullptr);
    SetHostServices(nullptr);
    return status;
}
