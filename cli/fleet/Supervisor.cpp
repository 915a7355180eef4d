/*
 * Runs one child process per port and merges what they say into one output and one exit status.
 * RunMany settles the ports and log paths and reports usage errors before anything starts.
 * TSupervisor::Run then loops: pass on interrupts, start runs up to the limit, read output, finish
 * the runs whose pipes have closed. A child's stdout is JSON that updates its TPortRun through
 * TakeLine, while its stderr only goes to the display. Every run ends in Conclude, with its own
 * result or one made up for it, and the summary is built from FRuns.
 */
#include "cli/fleet/Supervisor.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/ExitStatus.h"
#include "cli/TerminalInfo.h"
#include "cli/fleet/ChildProcess.h"
#include "cli/fleet/ExitOrder.h"
#include "cli/fleet/FleetDisplay.h"
#include "cli/fleet/LogName.h"
#include "cli/fleet/PortRun.h"
#include "cli/fleet/PortsFile.h"
#include "cli/fleet/RunJson.h"
#include "cli/output/JsonSchema.h"

namespace {

struct TChildRun {
    // Points into TSupervisor::FRuns, whose size is fixed at construction, so the address stays
    // good.
    TPortRun* Run = nullptr;
    std::unique_ptr<TChildProcess> Process;
    TLineBuffer Out;
    TLineBuffer Err;
};

class TSupervisor {
public:
    TSupervisor(const TCliOptions& options, const std::vector<TListedPort>& ports, std::vector<std::string> logPaths,
                TOutputStream& out, TOutputStream& err)
        : FOptions(options),
          FLogPaths(std::move(logPaths)),
          FOut(out),
          FErr(err),
          FRuns(ports.size()),
          FDisplay(DisplayMode(), err, IsTerminal(stderr) ? TerminalColumns() : 0, FRuns) {
        for (size_t i = 0; i < ports.size(); ++i) {
            FRuns[i].Port = ports[i].Port;
            FRuns[i].Station = ports[i].Station;
        }
        if (FDisplay.Mode() == TFleetDisplay::TMode::Live && IsTerminal(stdout))
            FOut.BeforeWrite = [this] { FDisplay.ClearLive(); };
    }

    int Run();

private:
    TFleetDisplay::TMode DisplayMode() const {
        if (FOptions.Quiet) return TFleetDisplay::TMode::Quiet;
        // Live lines are redrawn with cursor controls; a console without them gets the plain lines.
        return IsTerminal(stderr) && TerminalTakesCursorControls() ? TFleetDisplay::TMode::Live
                                                                   : TFleetDisplay::TMode::Plain;
    }
    std::vector<std::string> ChildArguments(size_t index) const;
    void StartNext();
    void Read(TChildRun& child, bool out);
    void TakeLine(TChildRun& child, const std::string& line);
    void Finish(TChildRun& child);
    void Conclude(TPortRun& run, int exitStatus, const std::string& text);
    void ConcludeForRun(TPortRun& run, int exitStatus, const std::string& text);
    void PassOnInterrupts();

    const TCliOptions& FOptions;
    std::vector<std::string> FLogPaths;
    TOutputStream& FOut;
    TOutputStream& FErr;
    std::vector<TPortRun> FRuns;
    // Declared after FOptions and FRuns on purpose: DisplayMode() reads the one during
    // initialisation, and the display takes a reference to the other and reads it in its
    // constructor.
    TFleetDisplay FDisplay;
    std::vector<std::unique_ptr<TChildRun>> FRunning;
    size_t FNext = 0;
    std::string FProgram = OwnProgramPath();
    TInterruptCounter FInterrupts;
    // How many interrupts the runs have been given, 0 to 2. While it equals the counter none is
    // pending, which Run checks before each start.
    int FInterruptsPassed = 0;
};

// Options that shape the upgrade are repeated for the child; quiet, JSON output and the parallel
// limit are the supervisor's own and stay here. --json is given in every case, since TakeLine
// reads the child's stdout as JSON whatever format the user asked for.
std::vector<std::string> TSupervisor::ChildArguments(size_t index) const {
    std::vector<std::string> args = {"kavrin-upgrade-cli", "--json", "-p", FRuns[index].Port};
    if (!FOptions.Firmware) args.push_back("--no-firmware");
    if (!FOptions.Reset) args.push_back("--no-reset");
    if (!FOptions.FirmwareFile.empty()) args.insert(args.end(), {"--firmware-file", FOptions.FirmwareFile});
    if (!FOptions.ResetFile.empty()) args.insert(args.end(), {"--reset-file", FOptions.ResetFile});
    if (!FOptions.SignatureFile.empty()) args.insert(args.end(), {"--signature", FOptions.SignatureFile});
    if (FOptions.Unsigned) args.push_back("--unsigned");
    if (FOptions.Restart) args.push_back("--restart");
    if (FOptions.LeaveInBootloader) args.push_back("--leave-in-bootloader");
    if (FOptions.Retries > 0) args.insert(args.end(), {"--retries", std::to_string(FOptions.Retries)});
    if (!FLogPaths.empty()) args.insert(args.end(), {"--log", FLogPaths[index]});
    return args;
}

void TSupervisor::StartNext() {
    TPortRun& run = FRuns[FNext];
    // FNext moves on before the start is tried, so a run that cannot start is concluded and not
    // tried again.
    const std::vector<std::string> args = ChildArguments(FNext++);
    auto child = std::make_unique<TChildRun>();
    child->Run = &run;
    child->Process = std::make_unique<TChildProcess>();
    run.State = TPortRun::TState::Running;
    run.Started = std::chrono::steady_clock::now();
    std::string error;
    if (!child->Process->Start(FProgram, args, error)) {
        ConcludeForRun(run, ExitFailed,
                       "FAILED: cannot start " + FProgram + ": " + error + ". Nothing was sent to the receiver.");
        return;
    }
    FRunning.push_back(std::move(child));
}

void TSupervisor::TakeLine(TChildRun& child, const std::string& line) {
    TPortRun& run = *child.Run;
    TRunEvent event;
    // A line that does not parse leaves event blank and the run unchanged; with --json it is still
    // written, as a log object, and otherwise it is dropped.
    if (ParseRunLine(line, event)) run.Take(event);
    if (event.Type == JsonSchema::Notice || event.Type == JsonSchema::Error) FDisplay.RunNotice(run, event.Text);
    if (FOptions.Json) {
        FOut.Write(TaggedLine(line, run.Port, run.Station));
    } else if (event.Type == JsonSchema::Log) {
        FOut.Write(run.Label() + ": " + event.Text + "\n");
    }
    FDisplay.Changed();
}

void TSupervisor::Read(TChildRun& child, bool out) {
    TLineBuffer& buffer = out ? child.Out : child.Err;
    const bool open = out ? child.Process->ReadOut(buffer) : child.Process->ReadErr(buffer);
    std::string line;
    // Rest is asked only after the pipe has closed. Before that, what remains may be half a line,
    // and it waits in the buffer for the next read.
    while (buffer.Next(line) || (!open && buffer.Rest(line))) {
        if (out)
            TakeLine(child, line);
        else
            FDisplay.RunLine(*child.Run, line);
    }
}

// A run that wrote no result: the second interrupt ends it at once, or it crashed.
std::string EndedWithoutResult(const TChildEnd& end, const TPortRun& run) {
    const std::string during = run.Phase.empty() ? "" : " (during: " + run.Phase + ")";
    if (end.Kind == TChildEnd::TKind::Interrupted ||
        (end.Kind == TChildEnd::TKind::Exited && end.ExitCode == ExitCancelled))
        return "Cancelled at once" + during;
    if (end.Kind == TChildEnd::TKind::Crashed)
        return "FAILED: the run ended by " + end.Cause + during + "; the receiver's state is unknown.";
    return "FAILED: the run ended without a result" + during + "; the receiver's state is unknown.";
}

// The child's code is taken over only from ExitSuccess to ExitPortError; a crash, or a code such
// as 127, becomes ExitFailed.
int ExitStatusOf(const TChildEnd& end) {
    if (end.Kind == TChildEnd::TKind::Interrupted) return ExitCancelled;
    if (end.Kind == TChildEnd::TKind::Exited && end.ExitCode >= ExitSuccess && end.ExitCode <= ExitPortError)
        return end.ExitCode;
    return ExitFailed;
}

void TSupervisor::Finish(TChildRun& child) {
    TPortRun& run = *child.Run;
    const TChildEnd end = child.Process->Wait();
    // A result the run wrote counts before the way its process ended. Both pipes are closed by now
    // and Read has taken their last lines, so a missing status means that no result came.
    if (run.ExitStatus) {
        Conclude(run, *run.ExitStatus, run.ResultText);
        return;
    }
    ConcludeForRun(run, ExitStatusOf(end), EndedWithoutResult(end, run));
}

void TSupervisor::Conclude(TPortRun& run, int exitStatus, const std::string& text) {
    run.State = TPortRun::TState::Done;
    run.ExitStatus = exitStatus;
    run.ResultText = text;
    // Runs cancelled before they began have no start time and keep 0 seconds.
    if (run.Started != std::chrono::steady_clock::time_point())
        run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.Started).count();
    FDisplay.Changed();
}

// The result of a run that wrote none, in the words and the objects a run's own result has.
void TSupervisor::ConcludeForRun(TPortRun& run, int exitStatus, const std::string& text) {
    if (FOptions.Json) FOut.Write(ResultLine(run.Port, exitStatus, text, WallClockNow(), run.Station));
    FDisplay.RunLine(run, text);
    Conclude(run, exitStatus, text);
}

// The first interrupt cancels every run after its current step and starts no more; the second
// ends every run at once. Each run takes it as a single run would from the terminal.
void TSupervisor::PassOnInterrupts() {
    const int count = FInterrupts.Count();
    // Goes one step at a time even when two interrupts came since the last call: with a count of 2
    // and none passed, the runs get 1, the waiting ones are concluded, then the runs get 2.
    // Further interrupts change nothing.
    while (FInterruptsPassed < count && FInterruptsPassed < 2) {
        ++FInterruptsPassed;
        for (auto& child : FRunning) child->Process->PassOnInterrupt(FInterruptsPassed);
        if (FInterruptsPassed == 1) {
            for (; FNext < FRuns.size(); ++FNext)
                ConcludeForRun(FRuns[FNext], ExitCancelled,
                               "Cancelled before it began: nothing was sent to the receiver.");
            FDisplay.Line("Cancelling every run after its current step (interrupt again to stop at once)");
        }
    }
}

int TSupervisor::Run() {
    const size_t limit = FOptions.MaxParallel > 0 ? static_cast<size_t>(FOptions.MaxParallel) : FRuns.size();
    FDisplay.Changed();
    for (;;) {
        PassOnInterrupts();
        // No run starts once an interrupt has come: where the console gives Ctrl-C to the runs, one
        // started after it would never have it.
        while (FNext < FRuns.size() && FRunning.size() < limit && FInterrupts.Count() == FInterruptsPassed) StartNext();
        // Both must hold. When an interrupt comes while nothing runs but ports still wait, the
        // loop goes round once more and PassOnInterrupts concludes them.
        if (FRunning.empty() && FNext >= FRuns.size()) break;

        // processes has the order of FRunning, and the indices from WaitForOutput are used on
        // FRunning, so no run may be added or erased until the reading is done.
        std::vector<TChildProcess*> processes;
        for (auto& child : FRunning) processes.push_back(child->Process.get());
        for (const size_t i : WaitForOutput(processes, TFleetDisplay::RedrawInterval)) {
            Read(*FRunning[i], true);
            Read(*FRunning[i], false);
        }
        // Comes after the reading, so that a run's last lines, its result among them, are taken
        // before it is finished. Erasing it makes room under the limit, which the next pass fills.
        for (auto child = FRunning.begin(); child != FRunning.end();) {
            if ((*child)->Process->PipesClosed()) {
                Finish(**child);
                child = FRunning.erase(child);
            } else {
                ++child;
            }
        }
        FDisplay.Changed();
    }
    FDisplay.Finish();

    std::vector<TPortOutcome> outcomes;
    int exitStatus = ExitSuccess;
    for (const TPortRun& run : FRuns) {
        outcomes.push_back(
            {run.Port, run.ExitStatus.value_or(ExitFailed), run.ResultText, run.Seconds, run.Station, run.Attempts});
        // ExitSuccess ranks lowest, so any other status replaces it. Runs that end with 0, 3 and 1
        // give 1: the failure outranks the cancelled run although its number is lower.
        exitStatus = MoreSerious(exitStatus, outcomes.back().ExitStatus);
    }
    if (FOptions.Json) FOut.Write(SummaryLine(outcomes, exitStatus, WallClockNow()));
    FDisplay.Summary(outcomes);
    // Written straight to stderr and not through Line, so that quiet mode shows it too.
    if (FOptions.Unsigned && (!FOptions.FirmwareFile.empty() || !FOptions.ResetFile.empty())) {
        std::string ports;
        for (const TPortRun& run : FRuns) ports += " " + run.Label();
        FErr.Write("WARNING: unverified runs, image files sent without a signature check (--unsigned):" + ports + "\n");
    }
    return exitStatus;
}

// --log DIR: the folder is made when missing; a file of that name is a mistake.
bool PrepareLogFolder(const std::string& folder, std::string& error) {
    std::error_code made, looked;
    // Makes only the last folder of the path; its parent must exist. The error in made is not
    // tested: what counts is whether a folder stands there afterwards, and made only words the
    // message.
    std::filesystem::create_directory(folder, made);
    if (std::filesystem::is_directory(folder, looked)) return true;
    if (std::filesystem::exists(folder, looked))
        error = "--log " + folder + ": not a folder (with several ports --log names a folder)";
    else
        error = "cannot make the folder " + folder + ": " + made.message();
    return false;
}

}  // namespace

int RunMany(const TCliOptions& options, TOutputStream& out, TOutputStream& err) {
    std::vector<TListedPort> ports;
    // Ports from the command line have no station and come before those of the file; the table and
    // the summary keep this order.
    for (const std::string& port : options.Ports) ports.push_back({"", port});
    std::string error;
    if (!options.PortsFile.empty()) {
        std::vector<TListedPort> listed;
        if (!ReadPortsFile(options.PortsFile, listed, error)) {
            err.Write("kavrin-upgrade-cli: " + error + "\n");
            return ExitUsage;
        }
        for (const TListedPort& port : listed) {
            // Compares the exact text of the port, with the command line's ports and the file's
            // earlier ones alike.
            const auto same = [&port](const TListedPort& other) { return other.Port == port.Port; };
            if (std::find_if(ports.begin(), ports.end(), same) != ports.end()) {
                err.Write("kavrin-upgrade-cli: port " + port.Port + " named twice\n");
                return ExitUsage;
            }
            ports.push_back(port);
        }
    }
    if (ports.empty()) {
        err.Write("kavrin-upgrade-cli: " + options.PortsFile + " names no port\n");
        return ExitUsage;
    }
    std::vector<std::string> logPaths;
    if (!options.LogFile.empty()) {
        if (!PrepareLogFolder(options.LogFile, error)) {
            err.Write("kavrin-upgrade-cli: " + error + "\n");
            return ExitUsage;
        }
        // Named after the station where the port has a name.
        std::vector<std::string> labels;
        for (const TListedPort& port : ports) labels.push_back(port.Station.empty() ? port.Port : port.Station);
        // The names come back in the order of ports, so each path has the index of its run, as
        // ChildArguments expects; without --log the list stays empty.
        for (const std::string& name : LogFileNames(labels)) logPaths.push_back(options.LogFile + "/" + name);
    }
    TSupervisor supervisor(options, ports, std::move(logPaths), out, err);
    return supervisor.Run();
}
