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

constexpr size_t kReadChunk = size_t{64} * 1024;
// While pacing, at most this much is taken off the pty ahead of the line, so
// the program's writes block as they would on a real port.
constexpr size_t kArrivalCap = 4096;
// Pacing works in steps of this much line time rather than byte by byte.
constexpr double kPaceStep = 0.001;
// With nobody on the terminal side, poll() reports a hang-up at once, again and
// again; nap this long in between instead of spinning.
constexpr double kClosedNap = 0.005;
constexpr double kMaxWait = 1.0;
constexpr unsigned kReceiverBitsPerByte = 10;  // it always sends 8N1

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
    : options_(options),
      log_(log),
      signals_(signals),
      start_(std::chrono::steady_clock::now()),
      receiver_(MakeReceiverConfig(), log),
      readBuffer_(kReadChunk) {}

ReceiverConfig Simulator::MakeReceiverConfig() {
    ReceiverConfig config;
    config.listenBaud = options_.baud;
    config.nmea = options_.nmea;
    config.flashSeconds = options_.flashSeconds;
    config.bootSeconds = options_.bootSeconds;
    config.faults = options_.faults;
    config.utcAtZero = std::time(nullptr);
    // Called only from Run(), once this object is complete.
    config.onImage = [this](const std::string& image) { SaveImage(Now(), image); };
    config.onFlashed = [this](const FlashMemory& memory) { SaveMemory(Now(), memory); };
    return config;
}

double Simulator::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Simulator::Log(double now, const Event& event) { log_.Write(now, event); }

int Simulator::Run() {
    std::string error;
    if (!pty_.Create(options_.linkPath, options_.baud, error)) {
        std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str());
        return 2;
    }
    lastLine_ = SampleLine();
    Log(Now(), Event("start")
                   .Text("port", pty_.PortPath())
                   .Text("terminal", pty_.TerminalPath())
                   .Int("baud", options_.baud)
                   .Flag("pace", options_.pace)
                   .Flag("once", options_.once)
                   .Text("faults", Joined(options_.faultArgs)));
    std::printf("%s\n", pty_.PortPath().c_str());
    std::fflush(stdout);

    const char* reason = "signal";
    int code = 0;
    while (!signals_.StopRequested()) {
        const double now = Now();
        if (signals_.TakePowerCycle()) receiver_.PowerCycle(now);
        receiver_.Tick(now);
        DeliverInput(now);
        if (receiver_.TakeHangUpRequest()) {
            HangUp(now);
            if (options_.once) {
                reason = "hang-up";
                break;
            }
            if (!pty_.Create(options_.linkPath, options_.baud, error)) {
                std::fprintf(stderr, "kavrin-sim: %s\n", error.c_str());
                reason = "error";
                code = 2;
                break;
            }
            Log(Now(), Event("relinked").Text("terminal", pty_.TerminalPath()));
            continue;
        }
        if (options_.once && receiver_.Restarts() > 0 && !portOpen_ && arrivals_.empty()) {
            reason = "once";
            break;
        }
        WaitAndTransfer(now);
    }
    if (receiver_.Uploads() > 0) SaveImage(Now(), receiver_.ReceivedImage());
    Log(Now(), Event("exit").Text("reason", reason));
    pty_.RemoveLink();
    pty_.CloseMaster();
    return code;
}

void Simulator::WaitAndTransfer(double now) {
    if (!portOpen_) DropOutput(now);
    const bool wantRead = !options_.pace || queuedBytes_ < kArrivalCap;
    double wake = receiver_.NextWakeup();
    bool wantWrite = false;
    if (const TxChunk* tx = portOpen_ ? receiver_.PeekOutput(now) : nullptr) {
        const double due =
            options_.pace ? txPacer_.NextCrossing(tx->queuedAt, ByteSeconds(tx->baud, kReceiverBitsPerByte)) : now;
        if (due <= now) {
            wantWrite = true;
        } else {
            wake = std::min(wake, std::max(due, now + kPaceStep));
        }
    }
    if (!arrivals_.empty()) {
        const Arrival& next = arrivals_.front();
        const double due = rxPacer_.NextCrossing(next.at, ByteSeconds(next.line.baud, next.line.BitsPerByte()));
        wake = std::min(wake, std::max(due, now + kPaceStep));
    }
    // While nobody holds the port, look again soon: an open shows only as the
    // hang-up no longer being reported.
    const double timeout = std::clamp(wake - now, 0.0, portOpen_ ? kMaxWait : kClosedNap);

    pollfd port{pty_.Master(), static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
    const timespec ts = ToTimespec(timeout);
    const int ready = ppoll(&port, 1, &ts, signals_.WaitMask());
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
        if (read != ReadResult::Data) Nap(std::clamp(wake - after, 0.0, kClosedNap));
        return;
    }
    MarkOpen(after);
    if ((port.revents & POLLOUT) != 0) WriteOutput(after);
}

LineSettings Simulator::SampleLine() {
    LineSettings line = lastLine_;
    if (ReadLineSettings(pty_.Master(), line)) lastLine_ = line;
    return line;
}

Simulator::ReadResult Simulator::ReadInput(double now) {
    const size_t room = options_.pace ? kArrivalCap - queuedBytes_ : readBuffer_.size();
    const ssize_t got = read(pty_.Master(), readBuffer_.data(), std::min(room, readBuffer_.size()));
    if (got == 0) return ReadResult::Closed;
    if (got < 0) {
        // EIO: nobody holds the terminal side (any data was read before it).
        return (errno == EAGAIN || errno == EINTR) ? ReadResult::Nothing : ReadResult::Closed;
    }
    // Sampled right after the read: the program changes rate only between
    // bursts, after draining and a pause, so this is the rate they were sent at.
    const LineSettings line = SampleLine();
    MarkOpen(now);
    const auto count = static_cast<size_t>(got);
    if (!options_.pace) {
        receiver_.Receive(now, reinterpret_cast<const uint8_t*>(readBuffer_.data()), count, line);
    } else {
        arrivals_.push_back(Arrival{std::string(readBuffer_.data(), count), line, now, 0});
        queuedBytes_ += count;
    }
    return ReadResult::Data;
}

void Simulator::DeliverInput(double now) {
    while (!arrivals_.empty()) {
        Arrival& next = arrivals_.front();
        const double byteSeconds = ByteSeconds(next.line.baud, next.line.BitsPerByte());
        const size_t left = next.bytes.size() - next.delivered;
        const size_t count = std::min(left, rxPacer_.Crossed(now, next.at, byteSeconds));
        if (count == 0) return;
        receiver_.Receive(now, reinterpret_cast<const uint8_t*>(next.bytes.data()) + next.delivered, count, next.line);
        rxPacer_.Passed(count, next.at, byteSeconds);
        next.delivered += count;
        queuedBytes_ -= count;
        if (next.delivered < next.bytes.size()) return;
        arrivals_.pop_front();
    }
}

void Simulator::WriteOutput(double now) {
    const TxChunk* tx = receiver_.PeekOutput(now);
    if (tx == nullptr) return;
    const double byteSeconds = ByteSeconds(tx->baud, kReceiverBitsPerByte);
    size_t count = tx->bytes.size() - tx->sent;
    if (options_.pace) count = std::min(count, txPacer_.Crossed(now, tx->queuedAt, byteSeconds));
    if (count == 0) return;
    const LineSettings line = SampleLine();
    const bool heard = Understands(tx->baud, line);
    std::string wire = tx->bytes.substr(tx->sent, count);
    if (!heard) Garble(wire);
    const ssize_t written = write(pty_.Master(), wire.data(), wire.size());
    if (written <= 0) return;  // full (poll again) or hung up (poll reports it)
    const auto sent = static_cast<size_t>(written);
    Log(now, Event("tx")
                 .Int("baud", tx->baud)
                 .Int("line_baud", line.baud)
                 .Flag("heard", heard)
                 .Int("len", static_cast<long long>(sent))
                 .Hex("hex", wire.data(), sent));
    if (options_.pace) txPacer_.Passed(sent, tx->queuedAt, byteSeconds);
    receiver_.ConsumeOutput(sent);
}

void Simulator::MarkOpen(double now) {
    if (portOpen_) return;
    portOpen_ = true;
    Log(now, Event("port_open"));
}

void Simulator::MarkClosed(double now) {
    if (!portOpen_) return;
    portOpen_ = false;
    Log(now, Event("port_closed"));
    DropOutput(now);
}

void Simulator::DropOutput(double now) {
    // Nobody listening: what the receiver sends is lost, as on an open line.
    const size_t lost = receiver_.DiscardOutput();
    if (lost > 0) Log(now, Event("tx_lost").Int("len", static_cast<long long>(lost)));
}

void Simulator::HangUp(double now) {
    Log(now, Event("hang_up"));
    pty_.CloseMaster();
    arrivals_.clear();
    queuedBytes_ = 0;
    rxPacer_ = LinePacer();
    txPacer_ = LinePacer();
    portOpen_ = false;
    receiver_.DiscardOutput();
}

void Simulator::Nap(double seconds) {
    const timespec ts = ToTimespec(seconds);
    ppoll(nullptr, 0, &ts, signals_.WaitMask());
}

void Simulator::SaveImage(double now, const std::string& image) {
    if (options_.imagePath.empty()) return;
    std::string error;
    if (SaveFile(options_.imagePath, image, error)) {
        Log(now,
            Event("image_saved").Text("path", options_.imagePath).Int("bytes", static_cast<long long>(image.size())));
    } else {
        Log(now, Event("save_failed").Text("path", options_.imagePath).Text("error", error));
    }
}

void Simulator::SaveMemory(double now, const FlashMemory& memory) {
    if (options_.memoryPath.empty()) return;
    std::string error;
    if (SaveFile(options_.memoryPath, memory.ToIntelHex(), error)) {
        Log(now, Event("memory_saved")
                     .Text("path", options_.memoryPath)
                     .Int("bytes", static_cast<long long>(memory.ByteCount())));
    } else {
        Log(now, Event("save_failed").Text("path", options_.memoryPath).Text("error", error));
    }
}

}  // namespace kavrin::sim
