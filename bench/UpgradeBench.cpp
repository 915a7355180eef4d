// Benchmarks of the upgrade against the simulated receiver: boot-mode entry time, upload throughput
// against the physical line rate, the window's responsiveness during the upload, CPU use while
// waiting, and peak memory. Prints figures and ratios; asserts nothing.
//
//   bench_upgrade                    the embedded firmware at 115200 baud (about 2.5 minutes)
//   bench_upgrade --quick            the settings-reset image instead (about 45 seconds)
//   bench_upgrade --through-ser2net  either, with a serial device server (ser2net) on the loopback
//                                    address between the program and the receiver
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/GapFigures.h"
#include "host/HostServices.h"
#include "host/Reporting.h"
#include "procedures/EmbeddedImages.h"
#include "sim/driver/DeviceServer.h"
#include "sim/driver/SimProcess.h"
#include "tests/support/RecordingView.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/WizardPages.h"

namespace {

using kavrin::sim::test::DeviceServer;
using kavrin::sim::test::SimProcess;

// The system's clock and sleep; records the gaps between two runs of window messages, by phase.
class TTimingHost final : public THostServices {
public:
    int32_t ClockMs() override { return SystemHostServices().ClockMs(); }
    void Sleep(uint32_t ms) override { SystemHostServices().Sleep(ms); }
    void ProcessMessages() override {
        const double now = BenchNow().Wall;
        // Zero in Last means that no earlier run is known, so the first call only sets the mark.
        // Gaps drops the value when no phase is in force.
        if (Last > 0) Gaps.Add(now - Last);
        Last = now;
    }
    // A phase starts with a fresh gap: the time before it belongs to the phase before.
    void Enter(const std::string& phase) {
        Gaps.Enter(phase);
        Last = BenchNow().Wall;
    }
    double Last = 0;
    TGapFigures Gaps;
};

// Remembers when each activity-log line and each action text appeared.
class TMoments final : public TReportSink {
public:
    // The last two characters, the line's ending, are cut so that log lines can be looked up by
    // their bare text. A line shorter than two characters is kept whole, because the length wraps
    // round and substr then takes all there is.
    void AppendLog(const std::string& line) override { Mark(line.substr(0, line.size() - 2)); }
    void SetStatus(const std::string&) override {}
    void Mark(const std::string& text) {
        if (Verbose) std::fprintf(stderr, "%s\n", text.c_str());
        // Only the first appearance of a text is timed, and the time is taken before the hook
        // runs, so the hook's own work falls after the instant. The hook itself runs at every
        // appearance.
        if (At.count(text) == 0) At[text] = BenchNow();
        if (OnText) OnText(text);
    }
    bool Has(const std::string& text) const { return At.count(text) != 0; }
    std::map<std::string, TBenchInstant> At;
    std::function<void(const std::string&)> OnText;
    bool Verbose = false;
};

class TBenchView final : public TRecordingView {
public:
    explicit TBenchView(TMoments& moments) : FMoments(moments) {}
    // Action texts reach Mark unchanged, unlike log lines, so a newline at the end is part of the
    // key.
    void AppendActionText(const std::string& text) override {
        TRecordingView::AppendActionText(text);
        FMoments.Mark(text);
    }

private:
    TMoments& FMoments;
};

// One complete set-up of the program for a single pass. The order of the members matters: view
// holds a reference to moments and pages one to view, so each must be built after, and destroyed
// before, what it refers to. Host and sink are installed globally, so two of these must not exist
// at the same time.
struct TRun {
    TTimingHost host;
    TMoments moments;
    TBenchView view{moments};
    TWizardPages pages{view};

    TRun() {
        // Both are installed before FormCreate, so that whatever the pages report or wait for from
        // then on is already measured.
        SetHostServices(&host);
        SetReportSink(&moments);
        pages.ImageSource = FindEmbeddedItem;
        pages.FormCreate();
    }
    ~TRun() {
        // The port is released while the host and the sink are still installed; both are then
        // withdrawn before the members they point to are destroyed.
        pages.ReleasePort();
        SetReportSink(nullptr);
        SetHostServices(nullptr);
    }
    // The entry runs inside UpdatePage, so the state read straight after it is the final result.
    bool EnterBootMode(const std::string& port) {
        view.Port = port;
        pages.CurrentPage = 3;
        pages.UpdatePage();
        return pages.Sequence().BootEntry().State == BootState::Established;
    }
};

bool StartSim(SimProcess& sim, const std::vector<std::string>& args) {
    if (sim.Start(args)) return true;
    std::fprintf(stderr, "cannot start the simulated receiver: %s\n", sim.Error().c_str());
    return false;
}

// The port the program opens: the receiver's own, or a device server's in front of it.
bool PortOf(const SimProcess& sim, DeviceServer* server, std::string& port) {
    if (server == nullptr) {
        port = sim.PortPath();
        return true;
    }
    // The receiver must already be running, since the server is started on its port path. On
    // failure port is left untouched.
    if (!server->Start(sim.PortPath())) {
        std::fprintf(stderr, "cannot start the device server: %s\n", server->Error().c_str());
        return false;
    }
    port = server->PortName();
    return true;
}

const char* Through(const DeviceServer* server) { return server != nullptr ? " through ser2net" : ""; }

int BootModeEntry(DeviceServer* server) {
    SimProcess sim;
    if (!StartSim(sim, {"--baud", "115200", "--boot-seconds", "0"})) return 1;
    std::string port;
    if (!PortOf(sim, server, port)) return 1;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        // Each pass gets a fresh set-up against the same receiver. The clock starts after
        // construction, so building the pages is not counted.
        TRun run;
        const TBenchInstant start = BenchNow();
        if (!run.EnterBootMode(port)) {
            std::fprintf(stderr, "boot mode not established\n");
            return 1;
        }
        times.push_back(BenchNow().Wall - start.Wall);
        run.pages.CurrentPage = 2;
        run.pages.UpdatePage();  // closes the port
        run.view.Port.clear();
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "boot-mode entry%s, instantly answering receiver: median %.3f s, best %.3f s over %zu runs "
        "(goal under 0.5 s)\n",
        Through(server), times[times.size() / 2], times.front(), times.size());
    return 0;
}

int UploadAtLineRate(bool quick, DeviceServer* server) {
    SimProcess sim;
    if (!StartSim(sim, {"--pace", "--baud", "115200", "--flash-seconds", "5", "--boot-seconds", "0.2"})) return 1;
    std::string port;
    if (!PortOf(sim, server, port)) return 1;
    TRun run;
    run.host.Enter("boot-mode entry");
    if (!run.EnterBootMode(port)) {
        std::fprintf(stderr, "boot mode not established\n");
        return 1;
    }
    // Gathering pauses here, so preparing the pages for the upload does not count as a gap.
    run.host.Enter("");
    run.view.Checked[2] = !quick;  // firmware
    run.view.Checked[3] = quick;   // settings reset (ends with the 25-second wait)
    // Must be set before UpdatePage, which runs the whole upgrade. Texts are compared exactly, so
    // spelling and trailing newlines have to stay equal to what the program reports; otherwise the
    // phase never starts or never ends.
    run.moments.OnText = [&run](const std::string& text) {
        if (text == "Uploading firmware...") run.host.Enter("the upload");
        if (text == "File uploaded OK") run.host.Enter("");
        if (text == "Flash command given") run.host.Enter("the flash wait");
        if (text == "Flash succesful!") run.host.Enter("");
        if (text == "Erasing, Restarting and Reconfiguring...\n") run.host.Enter("the final wait");
        if (text == "Success!\n") run.host.Enter("");
    };
    run.pages.CurrentPage = 5;
    run.pages.UpdatePage();
    const TImageUpload& upload = run.pages.Sequence().Upload();
    if (upload.State != UploadState::Done) {
        std::fprintf(stderr, "the upload did not succeed (state %d); the activity log:\n",
                     static_cast<int>(upload.State));
        for (const auto& entry : run.moments.At) std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 1;
    }

    const TMoments& m = run.moments;
    // at throws when a text never appeared, so these lookups come only after the upload is known
    // to be done.
    const double seconds = m.At.at("File uploaded OK").Wall - m.At.at("Uploading firmware...").Wall;
    // Each byte takes ten bits on the line: start, eight data and stop. At 115200 baud that is
    // 11520 bytes a second, so 1152000 bytes need 100 s; an upload taking 102 s would give a ratio
    // of 0.980.
    const double lineSeconds = static_cast<double>(upload.ImageSize) * 10.0 / 115200.0;
    std::printf(
        "upload of the %s image (%d bytes, %d record lines) at 115200 baud%s: %.2f s; the line needs "
        "%.2f s; ratio %.3f (goal at least 0.98)\n",
        quick ? "settings-reset" : "firmware", upload.ImageSize, upload.LinesSent, Through(server), seconds,
        lineSeconds, lineSeconds / seconds);
    run.host.Gaps.Print("gap between two runs of window messages");
    std::printf("CPU while uploading: %.2f %% of a core (goal below 5 %%)\n",
                CpuPercent(m.At.at("Uploading firmware..."), m.At.at("File uploaded OK")));
    if (!quick) {
        std::printf("CPU while waiting for the flash status lines: %.2f %% of a core (goal below 1 %%)\n",
                    CpuPercent(m.At.at("Flash command given"), m.At.at("Flash succesful!")));
    } else {
        std::printf("CPU during the 25-second wait: %.2f %% of a core (goal below 1 %%)\n",
                    CpuPercent(m.At.at("Erasing, Restarting and Reconfiguring...\n"), m.At.at("Success!\n")));
    }
    std::printf("CPU while the first reply was awaited after the flush: %.2f %% of a core\n",
                CpuPercent(m.At.at("Flushing serial port"), m.At.at("Uploading firmware...")));
    // The peak covers the whole life of the process, including the boot-mode passes made before
    // the upload.
    std::printf("peak resident memory: %.1f MB (the image is used in place, not copied)\n", PeakResidentMegabytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool network = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        network = network || std::strcmp(argv[i], "--through-ser2net") == 0;
    }
    // Each benchmark starts its own receiver, and a device server is tied to the port path it was
    // started on, so each gets its own server.
    DeviceServer bootServer;
    if (BootModeEntry(network ? &bootServer : nullptr) != 0) return 1;
    bootServer.Stop();
    DeviceServer uploadServer;
    return UploadAtLineRate(quick, network ? &uploadServer : nullptr);
}
