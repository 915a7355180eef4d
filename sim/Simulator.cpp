#include "Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "EventLog.h"
#include "FileSave.h"
#include "LineSpeed.h"
#include "Signals.h"

namespace kavrin::sim {
namespace {

constexpr size_t ReadChunk = size_t{64} * 1024;
// While pacing, at most this much is taken off the pty ahead of the line, so
// the program's writes block as they would on a real port.
constexpr size_t ArrivalCap = 4096;
// Pacing works in steps of this much line time rather than byte by byte.
constexpr double PaceStep = 0.001;
// With nobody on the terminal side, poll() reports a hang-up at once, again and
// again; nap this long in between instead of spinning.
constexpr double ClosedNap = 0.005;
constexpr double MaxWait = 1.0;
constexpr unsigned ReceiverBitsPerByte = 10;  // it always sends 8N1

timespec ToTimespec(double seconds) {
    timespec ts{};
    const double whole = std::floor(seconds);
    ts.tv_sec = static_cast<time_t>(whole);
    ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    return ts;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

}  // namespace

Simulator::Simulator(const Options& options, EventLog& log, Signals& signals)
    : FOptions(options),
      FLog(log),
      FSignals(signals),
      FStart(std::chrono::steady_clock::now()),
      FReceiver(MakeReceiverConfig(), log),
      FReadBuffer(ReadChunk) {}

ReceiverConfig Simulator::MakeReceiverConfig() {
    ReceiverConfig config;
    config.listenBaud = FOptions.baud;
    config.nmea = FOptions.nmea;
    config.ignoreReset = FOptions.ignoreReset;
    config.flashSeconds = FOptions.flashSeconds;
    config.bootSeconds = FOptions.bootSeconds;
    config.faults = FOptions.faults;
    config.utcAtZero = std::time(nullptr);
    // Called only from Run(), once this object is complete.
    config.onImage = [this](const std::string& image) { SaveImage(Now(), image); };
    config.onFlashed = [this](const FlashMemory& memory) { SaveMemory(Now(), memory); };
    return config;
}

double Simulator::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

void Simulator::Log(double now, const Event& event) { FLog.Write(now, event); }

int Simulator::Run() {
    std::string error;
    if (!FPty.Create(FOptions.linkPath, FOptions.baud, error)) {
        std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str());
        return 2;
    }
    FLastLine = SampleLine();
    UpdateWatch();  // before the port is offered: a program may open it and send at once
    Log(Now(), Event("start")
                   .Text("port", FPty.PortPath())
                   .Text("terminal", FPty.TerminalPath())
                   .Int("baud", FOptions.baud)
                   .Flag("pace", FOptions.pace)
                   .Flag("once", FOptions.once)
                   .Int("terminal_rate", FOptions.terminalBaud)
                   .Int("read_as", FOptions.meantBaud)
                   .Text("faults", Joined(FOptions.faultArgs)));
    std::printf("%s\n", FPty.PortPath().c_str());
    std::fflush(stdout);

    const char* reason = "signal";
    int code = 0;
    while (!FSignals.StopRequested()) {
        const double now = Now();
        if (FSignals.TakePowerCycle()) FReceiver.PowerCycle(now);
        FReceiver.Tick(now);
        DeliverInput(now);
        UpdateWatch();
        if (FReceiver.TakeHangUpRequest()) {
            HangUp(now);
            if (FOptions.once) {
                reason = "hang-up";
                break;
            }
            if (!FPty.Create(FOptions.linkPath, FOptions.baud, error)) {
                std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str());
                reason = "error";
                code = 2;
                break;
            }
            UpdateWatch();
            Log(Now(), Event("relinked").Text("terminal", FPty.TerminalPath()));
            continue;
        }
        if (FOptions.once && FReceiver.Restarts() > 0 && !FPortOpen && FArrivals.empty()) {
            reason = "once";
            break;
        }
        WaitAndTransfer(now);
    }
    if (FReceiver.Uploads() > 0) SaveImage(Now(), FReceiver.ReceivedImage());
    Log(Now(), Event("exit").Text("reason", reason));
    FWatch.Watch(-1);
    FPty.RemoveLink();
    FPty.CloseMaster();
    return code;
}

void Simulator::WaitAndTransfer(double now) {
    if (!FPortOpen) DropOutput(now);
    const bool wantRead = !FOptions.pace || FQueuedBytes < ArrivalCap;
    double wake = FReceiver.NextWakeup();
    bool wantWrite = false;
    if (const TxChunk* tx = FPortOpen ? FReceiver.PeekOutput(now) : nullptr) {
        const double due =
            FOptions.pace ? FTxPacer.NextCrossing(tx->queuedAt, ByteSeconds(tx->baud, ReceiverBitsPerByte)) : now;
        if (due <= now) {
            wantWrite = true;
        } else {
            wake = std::min(wake, std::max(due, now + PaceStep));
        }
    }
    if (!FArrivals.empty()) {
        const Arrival& next = FArrivals.front();
        const double due = FRxPacer.NextCrossing(next.at, ByteSeconds(next.line.baud, next.line.BitsPerByte()));
        wake = std::min(wake, std::max(due, now + PaceStep));
    }
    // While nobody holds the port, look again soon: an open shows only as the
    // hang-up no longer being reported.
    const double timeout = std::clamp(wake - now, 0.0, FPortOpen ? MaxWait : ClosedNap);

    pollfd port{FPty.Master(), static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
    const timespec ts = ToTimespec(timeout);
    const int ready = ppoll(&port, 1, &ts, FSignals.WaitMask());
    const double after = Now();
    if (ready < 0) return;  // a signal: the loop looks at it
    if (ready == 0) {
        // A closed terminal side would have reported a hang-up at once.
        MarkOpen(after);
        return;
    }
    ReadResult read = ReadResult::Nothing;
    if (wantRead && (port.revents & (POLLIN | POLLHUP | POLLERR)) != 0) read = ReadInput(after);
    if ((port.revents & POLLHUP) != 0) {
        if (read == ReadResult::Closed) MarkClosed(after);
        if (read != ReadResult::Data) Nap(std::clamp(wake - after, 0.0, ClosedNap));
        return;
    }
    MarkOpen(after);
    if ((port.revents & POLLOUT) != 0) WriteOutput(after);
}

LineSettings Simulator::SampleLine() {
    LineSettings line = FLastLine;
    if (ReadLineSettings(FPty.Master(), line)) FLastLine = line;
    return line;
}

Simulator::ReadResult Simulator::ReadInput(double now) {
    const size_t room = FOptions.pace ? ArrivalCap - FQueuedBytes : FReadBuffer.size();
    const ssize_t got = read(FPty.Master(), FReadBuffer.data(), std::min(room, FReadBuffer.size()));
    if (got == 0) return ReadResult::Closed;
    if (got < 0) {
        // EIO: nobody holds the terminal side (any data was read before it).
        return (errno == EAGAIN || errno == EINTR) ? ReadResult::Nothing : ReadResult::Closed;
    }
    MarkOpen(now);
    const LineSettings line = SettingsOfRead(now);
    const auto count = static_cast<size_t>(got);
    if (!FOptions.pace) {
        FReceiver.Receive(now, reinterpret_cast<const uint8_t*>(FReadBuffer.data()), count, line);
    } else {
        FArrivals.push_back(Arrival{std::string(FReadBuffer.data(), count), line, now, 0});
        FQueuedBytes += count;
    }
    return ReadResult::Data;
}

// A pseudo-terminal keeps no record of the settings bytes were written under: the simulator
// sees only the settings in force when it reads. The program drains and pauses before each change
// of rate, so on a real line the bytes of one rate have crossed before the next rate is set; but a
// simulator that runs late on a busy machine reads them only after the change. So the bytes just
// read may have been sent under the settings of the last read, or under any the watch saw while
// bytes waited; a receiver that understands one of those (and not the present ones) is given the
// bytes as sent under it.
LineSettings Simulator::SettingsOfRead(double now) {
    const LineSettings current = SampleLine();
    std::vector<LineSettings> earlier = FWatch.Take();
    if (FReadLine.baud != 0) earlier.insert(earlier.begin(), FReadLine);
    FReadLine = current;
    earlier.erase(std::remove(earlier.begin(), earlier.end(), current), earlier.end());
    if (earlier.empty()) return current;
    const unsigned listen = FReceiver.ListenBaud();
    const auto heard = Understands(listen, current)
                           ? earlier.end()
                           : std::find_if(earlier.begin(), earlier.end(),
                                          [listen](const LineSettings& line) { return Understands(listen, line); });
    const LineSettings& from = heard != earlier.end() ? *heard : earlier.back();
    std::string seen;
    for (const LineSettings& line : earlier)
        seen += (seen.empty() ? "" : " ") + std::to_string(line.baud) + " " + line.Frame();
    Log(now, Event("line_changed")
                 .Int("from", from.baud)
                 .Text("from_frame", from.Frame())
                 .Int("to", current.baud)
                 .Text("to_frame", current.Frame())
                 .Text("seen", seen)
                 .Flag("taken_as_earlier", heard != earlier.end()));
    return heard != earlier.end() ? *heard : current;
}

// The watch matters only while the receiver listens at its own rate, in normal operation.
void Simulator::UpdateWatch() {
    const int fd = FReceiver.State() == ReceiverState::Normal ? FPty.Master() : -1;
    if (fd == FWatchedFd) return;
    FWatch.Watch(fd);
    FWatchedFd = fd;
}

void Simulator::DeliverInput(double now) {
    while (!FArrivals.empty()) {
        Arrival& next = FArrivals.front();
        const double byteSeconds = ByteSeconds(next.line.baud, next.line.BitsPerByte());
        const size_t left = next.bytes.size() - next.delivered;
        const size_t count = std::min(left, FRxPacer.Crossed(now, next.at, byteSeconds));
        if (count == 0) return;
        FReceiver.Receive(now, reinterpret_cast<const uint8_t*>(next.bytes.data()) + next.delivered, count, next.line);
        FRxPacer.Passed(count, next.at, byteSeconds);
        next.delivered += count;
        FQueuedBytes -= count;
        if (next.delivered < next.bytes.size()) return;
        FArrivals.pop_front();
    }
}

void Simulator::WriteOutput(double now) {
    const TxChunk* tx = FReceiver.PeekOutput(now);
    if (tx == nullptr) return;
    const double byteSeconds = ByteSeconds(tx->baud, ReceiverBitsPerByte);
    size_t count = tx->bytes.size() - tx->sent;
    if (FOptions.pace) count = std::min(count, FTxPacer.Crossed(now, tx->queuedAt, byteSeconds));
    if (count == 0) return;
    const LineSettings line = SampleLine();
    const bool heard = Understands(tx->baud, line);
    std::string wire = tx->bytes.substr(tx->sent, count);
    if (!heard) Garble(wire);
    const ssize_t written = write(FPty.Master(), wire.data(), wire.size());
    if (written <= 0) return;  // full (poll again) or hung up (poll reports it)
    const auto sent = static_cast<size_t>(written);
    Log(now, Event("tx")
                 .Int("baud", tx->baud)
                 .Int("line_baud", line.baud)
                 .Flag("heard", heard)
                 .Int("len", static_cast<long long>(sent))
                 .Hex("hex", wire.data(), sent));
    if (FOptions.pace) FTxPacer.Passed(sent, tx->queuedAt, byteSeconds);
    FReceiver.ConsumeOutput(sent);
}

void Simulator::MarkOpen(double now) {
    if (FPortOpen) return;
    FPortOpen = true;
    FReadLine = LineSettings{};  // what the program sets on opening is no change
    Log(now, Event("port_open"));
}

void Simulator::MarkClosed(double now) {
    if (!FPortOpen) return;
    FPortOpen = false;
    Log(now, Event("port_closed"));
    DropOutput(now);
}

void Simulator::DropOutput(double now) {
    // Nobody listening: what the receiver sends is lost, as on an open line.
    const size_t lost = FReceiver.DiscardOutput();
    if (lost > 0) Log(now, Event("tx_lost").Int("len", static_cast<long long>(lost)));
}

void Simulator::HangUp(double now) {
    Log(now, Event("hang_up"));
    FWatch.Watch(-1);
    FWatchedFd = -1;
    FPty.CloseMaster();
    FArrivals.clear();
    FQueuedBytes = 0;
    FRxPacer = LinePacer();
    FTxPacer = LinePacer();
    FPortOpen = false;
    FReceiver.DiscardOutput();
}

void Simulator::Nap(double seconds) {
    const timespec ts = ToTimespec(seconds);
    ppoll(nullptr, 0, &ts, FSignals.WaitMask());
}

void Simulator::SaveImage(double now, const std::string& image) {
    if (FOptions.imagePath.empty()) return;
    std::string error;
    if (SaveFile(FOptions.imagePath, image, error)) {
        Log(now,
            Event("image_saved").Text("path", FOptions.imagePath).Int("bytes", static_cast<long long>(image.size())));
    } else {
        Log(now, Event("save_failed").Text("path", FOptions.imagePath).Text("error", error));
    }
}

void Simulator::SaveMemory(double now, const FlashMemory& memory) {
    if (FOptions.memoryPath.empty()) return;
    std::string error;
    if (SaveFile(FOptions.memoryPath, memory.ToIntelHex(), error)) {
        Log(now, Event("memory_saved")
                     .Text("path", FOptions.memoryPath)
                     .Int("bytes", static_cast<long long>(memory.ByteCount())));
    } else {
        Log(now, Event("save_failed").Text("path", FOptions.memoryPath).Text("error", error));
    }
}

}  // namespace kavrin::sim
