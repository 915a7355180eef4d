// kavrin-upgrade-cli: the wizard's upgrade scripted from a terminal. stdout carries the activity
// log (or, with --json, one JSON object a line); stderr the current action, the advice, the
// progress and the result; --log keeps a transcript; the exit status tells the outcome.
#include <cstdio>
#include <string>
#include <vector>

#include "Comport/PortPath.h"
#include "Comport/UsbPortName.h"
#include "cli/CliHost.h"
#include "cli/ExitStatus.h"
#include "cli/ImageChoice.h"
#include "cli/ImageReport.h"
#include "cli/LineProbeCommand.h"
#include "cli/Options.h"
#include "cli/OutputStream.h"
#include "cli/PortListing.h"
#include "cli/ReportRelay.h"
#include "cli/TerminalInfo.h"
#include "cli/UpgradeRun.h"
#include "cli/fleet/Supervisor.h"
#include "cli/output/JsonLines.h"
#include "cli/output/RunOutput.h"
#include "cli/output/SessionLog.h"
#include "cli/output/StatusDisplay.h"
#include "cli/output/TerminalOutput.h"
#include "upgrade/UpgradeResult.h"

namespace {

TStatusDisplay::TMode DisplayMode(const TCliOptions& options) {
    if (options.Quiet) return TStatusDisplay::TMode::Quiet;
    return IsTerminal(stderr) ? TStatusDisplay::TMode::Live : TStatusDisplay::TMode::Plain;
}

int Upgrade(const TCliOptions& options, const std::vector<std::string>& commandLine, TOutputStream& out,
            TOutputStream& err) {
    TStatusDisplay display(
        DisplayMode(options), [&err](const std::string& text) { err.Write(text); }, TerminalColumns());
    const bool live = display.Mode() == TStatusDisplay::TMode::Live;
    if (live && IsTerminal(stdout)) out.BeforeWrite = [&display] { display.ClearLive(); };

    // The terminal hears each event last: with stdout on the same terminal, the result line on
    // stderr is then the last thing the program writes.
    TRunOutputs outputs;
    TJsonLines json(out);
    if (options.Json) outputs.Add(json);
    TSessionLog log([&display](const std::string& text) { display.Error(text); });
    // A log that cannot be opened refuses the run like a bad image: the command line was understood,
    // so the JSON lines still end with their result.
    std::string error;
    const bool logOpened = options.LogFile.empty() || log.Open(options.LogFile, error);
    if (logOpened && !options.LogFile.empty()) outputs.Add(log);
    TTerminalOutput terminal(options.Json ? nullptr : &out, display);
    outputs.Add(terminal);
    // The start names the images the runs will send, when they could be prepared; a restart sends none.
    TImageChoice images;
    const bool imagesReady = logOpened && (options.Restart || images.Prepare(options, error));
    outputs.Start({QuotedCommandLine(commandLine), ProgramVersion(), options.Port, PortPathFor(options.Port),
                   imagesReady && !options.Restart ? images.Sent(options) : std::vector<TSentImage>{}});
    // The result line says why, on stderr as in the log and the JSON lines.
    if (!imagesReady) {
        outputs.Result({ExitUsage, "FAILED: " + error + ". Nothing was sent to the receiver.",
                        FailureReasonName(TFailureReason::ImageRefused)});
        return ExitUsage;
    }

    TCliHost host(live);
    SetHostServices(&host);
    TReportRelay relay(outputs);
    SetReportSink(&relay);
    TPortUpgrade upgrade(outputs, host, options.LeaveInBootloader);
    const int status =
        options.Restart ? upgrade.Restart(options.Port, options.Retries) : upgrade.Run(images.Job(options));
    SetReportSink(nullptr);
    SetHostServices(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreBrokenPipes();
    TOutputStream out(stdout);
    TOutputStream err(stderr);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const TParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.Error.empty()) {
        err.Write("kavrin-upgrade-cli: " + parsed.Error + "\nTry 'kavrin-upgrade-cli --help'.\n");
        return ExitUsage;
    }
    const TCliOptions& options = parsed.Options;
    if (options.Help) return out.Write(UsageText()), ExitSuccess;
    if (options.Version) return out.Write(VersionText()), ExitSuccess;
    if (options.ListPorts) return ListPorts(out);
    if (options.Info) return ShowInfo(out);
    if (!options.CheckFile.empty()) return CheckImageFile(options, out, err);
    if (options.ManyPorts()) {
        // A refused image refuses the whole command, before any port is opened.
        TImageChoice images;
        std::string error;
        if (!images.Prepare(options, error)) {
            err.Write("kavrin-upgrade-cli: FAILED: " + error + ". Nothing was sent to any receiver.\n");
            return ExitUsage;
        }
        return RunMany(options, out, err);
    }
    // An adapter named by its serial number is found when the run starts, among the ports present.
    if (IsUsbPortName(options.Port)) {
        const TUsbPortMatch match = ResolveUsbPortName(options.Port);
        if (match.Name.empty()) {
            err.Write("kavrin-upgrade-cli: --port " + match.Error + "\nTry 'kavrin-upgrade-cli --list-ports'.\n");
            return ExitUsage;
        }
    }
    if (options.Probe) return ProbePort(options.Port, options.Quiet, out, err);

    std::vector<std::string> commandLine = {"kavrin-upgrade-cli"};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return Upgrade(options, commandLine, out, err);
}
