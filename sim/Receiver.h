#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Faults.h"
#include "FlashMemory.h"
#include "LineAssembler.h"
#include "LineSettings.h"

namespace kavrin::sim {

class EventLog;
class Event;

enum class ReceiverState {
    Normal,    // navigation firmware, listening at its configured rate
    Starting,  // restarting after RESET or a power cycle: hears nothing
    Boot,      // bootloader, 115200 only
    Flashing,  // bootloader busy with "W": hears nothing
};

const char* StateName(ReceiverState state);

constexpr unsigned BootBaud = 115200;

struct ReceiverConfig {
    unsigned listenBaud = 9600;
    bool nmea = false;
    bool ignoreReset = false;  // the application takes no RESET; only a power cycle reaches the bootloader
    double flashSeconds = 3.0;
    double bootSeconds = 0.5;
    Faults faults;
    std::time_t utcAtZero = 0;  // wall clock at t = 0, for the NMEA time
    // Record lines of the current upload, CR LF ends; called on "C".
    std::function<void(const std::string& image)> onImage;
    // Memory after a successful "W".
    std::function<void(const FlashMemory& memory)> onFlashed;
};

// Bytes the receiver has put in its transmitter.
struct TxChunk {
    std::string bytes;
    unsigned baud = 0;  // rate it sends them at
    double queuedAt = 0;
    size_t sent = 0;  // bytes already on the wire
};

// The receiver's behaviour, without I/O: bytes and the time come in, replies
// and events go out, so it runs the same under a fake clock.
class Receiver {
public:
    Receiver(ReceiverConfig config, EventLog& log);

    // Bytes that reached the receiver, framed as the line was set when they were sent.
    void Receive(double now, const uint8_t* data, size_t len, const LineSettings& line);
    // Runs whatever fell due by `now`.
    void Tick(double now);
    // Power off and on: it comes up in the bootloader, as if caught at power-up.
    void PowerCycle(double now);
    // Earliest time Tick has something to do (infinity: nothing).
    double NextWakeup() const;

    ReceiverState State() const { return FState; }
    // Rate it decodes at; 0 while it hears nothing.
    unsigned ListenBaud() const;

    // Transmitter: oldest unsent bytes, or null. Never-ending data is produced here, on demand.
    TxChunk* PeekOutput(double now);
    void ConsumeOutput(size_t count);
    // Drops everything queued (nobody listening); returns the byte count dropped.
    size_t DiscardOutput();

    // What the receiver holds for lines on their way: the line being received, and the bytes
    // queued for sending that nobody has read yet (at most OutputCap).
    size_t PendingLineBytes() const { return FLines.PendingBytes(); }
    size_t QueuedOutputBytes() const { return FOutputBytes; }
    // A program that holds the port without reading must not make the receiver grow without
    // bound; a real transmitter would lose the excess as well.
    static constexpr size_t OutputCap = size_t{64} * 1024;

    bool TakeHangUpRequest();
    int Restarts() const { return FRestarts; }
    int Uploads() const { return FUploads; }
    const std::string& ReceivedImage() const { return FImage; }

private:
    unsigned TalkBaud() const;
    void Log(double now, const Event& event);
    void Enter(double now, ReceiverState to, const char* cause, unsigned baud = 0);
    void Say(double now, const std::string& line);
    void Queue(TxChunk chunk);
    void StartBooting(double now, const char* cause, unsigned baud);
    void ClearSession();

    void HandleLine(double now, AssembledLine& line);
    void HandleNormalLine(double now, const std::string& text, unsigned baud);
    void HandleBootLine(double now, const std::string& text);
    void HandleRecord(double now, std::string text);
    void Greet(double now);
    void StartUpload(double now);
    void ReportCount(double now);
    void StartFlash(double now);
    void FlashStep(double now);
    void Restart(double now);

    ReceiverConfig FConfig;
    EventLog& FLog;
    ReceiverState FState = ReceiverState::Normal;
    LineAssembler FLines;
    std::deque<TxChunk> FOutput;
    size_t FOutputBytes = 0;  // not yet sent
    unsigned FLastLineBaud = 0;

    // Timers: absolute times, infinity when off.
    double FNextNmeaAt;
    double FNextChatterAt;
    double FBootUpAt;
    double FPowerCycleAt;
    double FRReplyAt;
    double FNextFlushAt;
    double FFlushUntil;
    double FNextFlashAt;

    // Bootloader session.
    bool FGreeted = false;
    bool FEndless = false;
    double FFlashStartedAt = 0;
    int FFlashStep = 0;
    int FProgressPercent = 0;

    // Current upload (since the last "R").
    int FUploads = 0;
    long FRecordsSeen = 0;  // as they arrived, including bad ones
    long FRecordsCounted = 0;
    long FRecordErrors = 0;
    uint32_t FAddressBase = 0;
    std::string FImage;
    FlashMemory FStaged;
    FlashMemory FFlashed;

    bool FTalks;  // the application sends its sentence once a second in normal operation
    bool FHangUpDone = false;
    bool FHangUpRequested = false;
    int FRestarts = 0;
};

}  // namespace kavrin::sim
