/*
 * Plays the receiver as a state machine: normal operation, starting, bootloader, flashing. The
 * caller supplies the time in seconds, passing arriving bytes to Receive, calling Tick for
 * whatever is due and asking NextWakeup when that will be. Lines go from Receive through
 * HandleLine to the current state's handler; replies go through Say into one output queue, which
 * the caller empties with PeekOutput and ConsumeOutput. State changes go through Enter, which logs
 * them and sets the timers that depend on the state. The configured faults act inside these same
 * paths.
 */
#include "Receiver.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "EventLog.h"
#include "Nmea.h"
#include "RecordCheck.h"

namespace kavrin::sim {
namespace {

// A timer that is off holds infinity: "due <= now" is then false and the minimum in NextWakeup
// passes it over, so no separate flag is needed.
constexpr double Never = std::numeric_limits<double>::infinity();
constexpr double NmeaPeriod = 1.0;
constexpr double ChatterPeriod = 0.2;
constexpr double FlushPeriod = 0.1;  // well under the program's 0.5 s of silence
constexpr double ProgressPeriod = 1.0;
constexpr size_t LoggedTextMax = 80;
constexpr size_t EndlessChunk = 1024;

const char Greeting[] = "+KAVRIN BOOT 3.1";
const char ShortGreeting[] = "+KAVRIN-B3";  // "+" and 9: one short of what counts

// Next time of a periodic timer, without a burst of catch-up after a stall.
double Later(double due, double period, double now) {
    // With a period of 1, a timer due at 5.0 and served at 5.2 is next due at 6.0, keeping its
    // beat. Served at 9.5, it skips the missed turns and is due at 10.5.
    const double next = due + period;
    return next > now ? next : now + period;
}

}  // namespace

const char* StateName(ReceiverState state) {
    switch (state) {
        case ReceiverState::Normal: return "normal";
        case ReceiverState::Starting: return "starting";
        case ReceiverState::Boot: return "boot";
        case ReceiverState::Flashing: return "flashing";
    }
    return "unknown";
}

// The timers read FConfig because config has already been moved from, which requires FConfig to be
// declared before them in the class. Their first times are plain periods, as the caller's clock
// starts at 0.
Receiver::Receiver(ReceiverConfig config, EventLog& log)
    : FConfig(std::move(config)),
      FLog(log),
      FNextNmeaAt(FConfig.nmea ? NmeaPeriod : Never),
      FNextChatterAt(FConfig.faults.chatter ? ChatterPeriod : Never),
      FBootUpAt(Never),
      FPowerCycleAt(Never),
      FRReplyAt(Never),
      FNextFlushAt(Never),
      FFlushUntil(Never),
      FNextFlashAt(Never),
      FTalks(FConfig.nmea) {}

// 0 means deaf: Receive then logs the bytes and drops them.
unsigned Receiver::ListenBaud() const {
    switch (FState) {
        case ReceiverState::Normal: return FConfig.listenBaud;
        case ReceiverState::Starting: return 0;
        case ReceiverState::Boot:
        case ReceiverState::Flashing: return BootBaud;
    }
    return 0;
}

unsigned Receiver::TalkBaud() const { return FState == ReceiverState::Normal ? FConfig.listenBaud : BootBaud; }

void Receiver::Log(double now, const Event& event) { FLog.Write(now, event); }

void Receiver::Enter(double now, ReceiverState to, const char* cause, unsigned baud) {
    Event event("state");
    // Logged before FState changes, so that "from" still names the old state.
    event.Text("from", StateName(FState)).Text("to", StateName(to)).Text("cause", cause);
    if (baud != 0) event.Int("baud", baud);
    Log(now, event);
    FState = to;
    // Reads FTalks, and the chatter below reads FGreeted, so callers must set both before they
    // call Enter.
    FNextNmeaAt = (to == ReceiverState::Normal && FTalks) ? now + NmeaPeriod : Never;
    const bool chats =
        FConfig.faults.chatter && !FGreeted && (to == ReceiverState::Normal || to == ReceiverState::Boot);
    FNextChatterAt = chats ? now + ChatterPeriod : Never;
    // Tick serves this timer only while flashing. Left set in another state, it would keep
    // NextWakeup in the past.
    if (to != ReceiverState::Flashing) FNextFlashAt = Never;
}

void Receiver::Say(double now, const std::string& line) {
    Event event("reply");
    event.Text("text", line).Int("baud", TalkBaud());
    if (FConfig.faults.silent) {
        Log(now, event.Flag("suppressed", true));
        return;
    }
    // The 2 stands for the CR LF added below. A reply that does not fit is logged and dropped
    // whole, never cut.
    if (FOutputBytes + line.size() + 2 > OutputCap) {
        Log(now, event.Flag("overflow", true));
        return;
    }
    Log(now, event);
    Queue(TxChunk{line + "\r\n", TalkBaud(), now, 0});
}

// Forgets the conversation but not the upload: the image, the staged memory and the record counts
// stay until the next "R", and FUploads keeps counting across restarts.
void Receiver::ClearSession() {
    FGreeted = false;
    FEndless = false;
    FRReplyAt = Never;
    FNextFlushAt = Never;
    FFlushUntil = Never;
    FNextFlashAt = Never;
    DiscardOutput();  // a restarting chip loses what its transmitter held
    FLines.Reset();
}

void Receiver::StartBooting(double now, const char* cause, unsigned baud) {
    ClearSession();
    Enter(now, ReceiverState::Starting, cause, baud);
    // Tick moves on to the bootloader at this time. Until then ListenBaud is 0, so input is lost.
    FBootUpAt = now + FConfig.bootSeconds;
}

void Receiver::PowerCycle(double now) {
    Log(now, Event("power_cycle"));
    // Cleared first, so that a cycle asked for from outside also cancels one still pending from
    // the power-cycle fault.
    FPowerCycleAt = Never;
    StartBooting(now, "power-cycle", 0);
}

// The application it restarts into announces itself, as a receiver back in service does, unless the
// fault keeps it quiet.
void Receiver::Restart(double now) {
    ++FRestarts;
    ClearSession();
    // Set before Enter, which decides from it whether the NMEA timer starts.
    FTalks = !FConfig.faults.silentAfterRestart;
    if (FConfig.faults.silentAfterRestart) Log(now, Event("fault").Text("name", "silent-after-restart"));
    Enter(now, ReceiverState::Normal, "restart");
}

void Receiver::Receive(double now, const uint8_t* data, size_t len, const LineSettings& line) {
    const unsigned listen = ListenBaud();
    const bool heard = listen != 0 && Understands(listen, line);
    Log(now, Event("rx")
                 .Int("baud", line.baud)
                 .Text("frame", line.Frame())
                 .Int("listen", listen)
                 .Flag("heard", heard)
                 .Int("len", static_cast<long long>(len))
                 .Hex("hex", data, len));
    if (listen == 0) return;
    // Kept for HandleNormalLine, which puts the rate RESET came at into the state event.
    FLastLineBaud = line.baud;
    std::vector<AssembledLine> done;
    FLines.Feed(data, len, heard, done);
    // "W" counts as a change too: a line completed in the same block after "W" is dropped here
    // without a "busy" event.
    const ReceiverState before = FState;
    for (AssembledLine& assembled : done) {
        // A restart or a change of rate loses whatever else was in flight.
        if (FState != before) break;
        HandleLine(now, assembled);
    }
}

void Receiver::HandleLine(double now, AssembledLine& line) {
    if (line.overlong) {
        Log(now, Event("line_error").Text("error", "overlong").Int("len", static_cast<long long>(line.text.size())));
        // An overlong record counts as seen and as an error but does not reach HandleRecord, so it
        // is missing from the image and from the reported count.
        if (FState == ReceiverState::Boot && !line.text.empty() && line.text[0] == ':') {
            ++FRecordsSeen;
            ++FRecordErrors;
        }
        return;
    }
    if (line.garbled) {
        Log(now, Event("line_noise").Int("len", static_cast<long long>(line.text.size())));
        return;
    }
    // HandleRecord changes the last character of its text, so the handlers below rely on getting
    // at least one.
    if (line.text.empty()) return;
    if (FState == ReceiverState::Normal) {
        HandleNormalLine(now, line.text, FLastLineBaud);
    } else if (FState == ReceiverState::Boot) {
        HandleBootLine(now, line.text);
    } else if (FState == ReceiverState::Flashing) {
        Log(now, Event("command").Text("cmd", line.text.substr(0, LoggedTextMax)).Text("ignored", "busy"));
    }
}

void Receiver::HandleNormalLine(double now, const std::string& text, unsigned baud) {
    if (text != "RESET") return;  // the navigation firmware takes no other input
    if (FConfig.faults.powerCycle) {
        Log(now, Event("fault").Text("name", "power-cycle").Text("detail", "reset ignored"));
        // A negative delay means no automatic power cycle. Once one is pending, a further RESET
        // does not put it off.
        if (FConfig.faults.powerCycleAfter >= 0 && FPowerCycleAt == Never) {
            FPowerCycleAt = now + FConfig.faults.powerCycleAfter;
        }
        return;
    }
    if (FConfig.ignoreReset) {
        Log(now, Event("command").Text("cmd", text).Text("ignored", "application"));
        return;
    }
    StartBooting(now, "reset", baud);
}

void Receiver::HandleBootLine(double now, const std::string& text) {
    if (text[0] == ':') {
        HandleRecord(now, text);
        return;
    }
    const bool known = text == "?" || text == "R" || text == "C" || text == "W" || text == "S";
    // Logged before it is carried out, so the command stands ahead of its reply in the log. An
    // unknown command gets no reply.
    Log(now, Event("command").Text("cmd", text.substr(0, LoggedTextMax)).Flag("known", known));
    if (text == "?") {
        Greet(now);
    } else if (text == "R") {
        StartUpload(now);
    } else if (text == "C") {
        ReportCount(now);
    } else if (text == "W") {
        StartFlash(now);
    } else if (text == "S") {
        Restart(now);
    }
}

void Receiver::Greet(double now) {
    const Faults& faults = FConfig.faults;
    if (faults.chatter) Say(now, TextSentence("KAVRIN BOOT ROM"));
    Say(now, faults.shortGreeting ? ShortGreeting : Greeting);
    if (faults.chatter) Say(now, TextSentence("KAVRIN READY"));
    // The rest happens once per session; a repeated "?" is merely answered again.
    if (FGreeted) return;
    FGreeted = true;
    FNextChatterAt = Never;
    if (faults.flushData) {
        FFlushUntil = now + faults.flushDataSeconds;
        FNextFlushAt = now + FlushPeriod;
    }
    if (faults.endless == Faults::Endless::AfterGreeting) {
        Log(now, Event("fault").Text("name", "endless-data"));
        FEndless = true;
    }
}

void Receiver::StartUpload(double now) {
    ++FUploads;
    FRecordsSeen = 0;
    FRecordsCounted = 0;
    FRecordErrors = 0;
    // An address record of the previous upload would otherwise shift the data of this one.
    FAddressBase = 0;
    FImage.clear();
    FStaged.Clear();
    const Faults& faults = FConfig.faults;
    if (faults.endless == Faults::Endless::OnR) {
        Log(now, Event("fault").Text("name", "endless-data"));
        FEndless = true;
        return;
    }
    if (faults.rSilentSeconds > 0) {
        Log(now, Event("fault").Text("name", "r-silent"));
        // Tick sends the late "+OK". Records arriving in the meantime are still taken.
        FRReplyAt = now + faults.rSilentSeconds;
        return;
    }
    Say(now, "+OK");
}

void Receiver::HandleRecord(double now, std::string text) {
    ++FRecordsSeen;
    const Faults& faults = FConfig.faults;
    const bool firstUpload = FUploads <= 1;  // a line glitch, not a lasting defect
    // FRecordsSeen is at least 1 by now, so a dropLine of 0 matches nothing. The same holds for
    // corruptLine.
    if (firstUpload && faults.dropLine == FRecordsSeen) {
        Log(now, Event("record_dropped").Int("line", FRecordsSeen));
    } else {
        if (firstUpload && faults.corruptLine == FRecordsSeen) {
            // Turns a final 0 into 1 and anything else into 0, so the text is sure to differ.
            text.back() = text.back() == '0' ? '1' : '0';
            Log(now, Event("record_corrupted").Int("line", FRecordsSeen));
        }
        // The image holds lines as received: a corrupted one goes in with its error, a dropped one
        // is absent.
        FImage += text;
        FImage += "\r\n";
        const RecordCheckResult record = CheckRecordLine(text.data(), text.size());
        if (!record.Ok()) {
            ++FRecordErrors;
            Log(now, Event("record_error")
                         .Int("line", FRecordsSeen)
                         .Text("error", RecordErrorName(record.error))
                         .Text("text", text.substr(0, LoggedTextMax)));
        } else {
            ++FRecordsCounted;
            // The first two data bytes, high byte first, mean something only for the address
            // records. Bytes 08 00 give 0x0800: a linear record makes the base 0x08000000, a
            // segment record 0x8000.
            const uint32_t field = (static_cast<uint32_t>(record.data[0]) << 8) | record.data[1];
            if (record.type == Data) {
                FStaged.Write(FAddressBase + record.address, record.data.data(), record.count);
            } else if (record.type == ExtendedSegmentAddress) {
                FAddressBase = field << 4;
            } else if (record.type == ExtendedLinearAddress) {
                FAddressBase = field << 16;
            }
        }
    }
    // Compares with >= because overlong records raise the count in HandleLine without coming here,
    // so the exact number can be skipped. FHangUpDone keeps it to one hang-up.
    if (faults.hangUpAfter != 0 && !FHangUpDone && FRecordsSeen >= faults.hangUpAfter) {
        Log(now, Event("fault").Text("name", "hang-up").Int("line", FRecordsSeen));
        FHangUpDone = true;
        FHangUpRequested = true;
    }
}

void Receiver::ReportCount(double now) {
    if (FConfig.onImage) FConfig.onImage(FImage);
    const Faults& faults = FConfig.faults;
    // Upload number 0 applies the fault to every upload, any other number to that one alone.
    const bool wrong = faults.wrongCount && (faults.wrongCountUpload == 0 || faults.wrongCountUpload == FUploads);
    const long reported = FRecordsCounted + (wrong ? 1 : 0);
    Log(now, Event("count")
                 .Int("records", FRecordsCounted)
                 .Int("errors", FRecordErrors)
                 .Int("seen", FRecordsSeen)
                 .Int("reported", reported));
    Say(now, "+" + std::to_string(reported));
}

void Receiver::StartFlash(double now) {
    Enter(now, ReceiverState::Flashing, "write");
    FFlashStartedAt = now;
    FFlashStep = 0;
    FProgressPercent = 0;
    // Steps fall at 0.3, 0.9 and 1.0 of the duration: with 3 seconds, at 0.9, 2.7 and 3.0.
    FNextFlashAt = now + 0.3 * FConfig.flashSeconds;
}

void Receiver::FlashStep(double now) {
    const double total = FConfig.flashSeconds;
    const Faults& faults = FConfig.faults;
    if (FFlashStep == 0) {
        FFlashed.Clear();
        Say(now, "-Erasing Flash ROM...Ok");
        FFlashStep = 1;
        // Later steps are timed from the start of the flash, not from now, so a late Tick does not
        // stretch the whole. Tick runs every step already due in one call.
        FNextFlashAt = faults.flashNeverEnds ? now + ProgressPeriod : FFlashStartedAt + 0.9 * total;
        return;
    }
    if (FFlashStep == 1) {
        if (faults.flashNeverEnds) {
            // Climbs 9, 18 and so on to 99 in eleven steps and stays there. FFlashStep stays at 1,
            // so verifying is not reached.
            FProgressPercent = std::min(99, FProgressPercent + 9);
            Say(now, "-Programming Flash ROM..." + std::to_string(FProgressPercent) + "%");
            FNextFlashAt = now + ProgressPeriod;
            return;
        }
        // A copy, so that the next "R", which clears FStaged, leaves the flashed memory alone.
        FFlashed = FStaged;
        Say(now, "-Programming Flash ROM...Ok");
        FFlashStep = 2;
        FNextFlashAt = FFlashStartedAt + total;
        return;
    }
    if (faults.flashFails) {
        Say(now, "-Verifying Flash ROM...FAILED");
        Log(now, Event("fault").Text("name", "flash-fails"));
        Enter(now, ReceiverState::Boot, "flash-failed");
        return;
    }
    Say(now, "-Verifying Flash ROM...Ok");
    Log(now, Event("flashed").Int("bytes", static_cast<long long>(FFlashed.ByteCount())));
    if (FConfig.onFlashed) FConfig.onFlashed(FFlashed);
    Enter(now, ReceiverState::Boot, "flashed");
    if (faults.flashChatter) {
        Log(now, Event("fault").Text("name", "flash-chatter"));
        // With no end time the status lines go on until ClearSession stops them.
        FFlushUntil = Never;
        FNextFlushAt = now + FlushPeriod;
    }
}

void Receiver::Tick(double now) {
    // Comes first, so a timer that belonged to the old session is cleared before it can speak in
    // this call.
    if (FPowerCycleAt <= now) PowerCycle(now);
    if (FState == ReceiverState::Starting && FBootUpAt <= now) {
        FBootUpAt = Never;
        FLines.Reset();
        Enter(now, ReceiverState::Boot, "booted");
    }
    if (FRReplyAt <= now) {
        FRReplyAt = Never;
        // The late reply is lost if the receiver has left the bootloader state by then, for
        // example to flash.
        if (FState == ReceiverState::Boot) Say(now, "+OK");
    }
    while (FState == ReceiverState::Flashing && FNextFlashAt <= now) FlashStep(now);
    if (FNextNmeaAt <= now) {
        // Cut to whole seconds: at 12.7 the sentence shows utcAtZero + 12.
        const auto seconds = static_cast<std::time_t>(now);
        Say(now, ZdaSentence(FConfig.utcAtZero + seconds));
        FNextNmeaAt = Later(FNextNmeaAt, NmeaPeriod, now);
    }
    if (FNextChatterAt <= now) {
        Say(now, TextSentence("KAVRIN WAITING"));
        FNextChatterAt = Later(FNextChatterAt, ChatterPeriod, now);
    }
    if (FNextFlushAt <= now) {
        if (now >= FFlushUntil) {
            FNextFlushAt = Never;
        } else {
            Say(now, TextSentence("KAVRIN STATUS"));
            FNextFlushAt = Later(FNextFlushAt, FlushPeriod, now);
        }
    }
}

double Receiver::NextWakeup() const {
    // An absolute time on the caller's clock, or infinity when nothing is pending, which the
    // caller must take as no deadline.
    return std::min({FNextNmeaAt, FNextChatterAt, FBootUpAt, FPowerCycleAt, FRReplyAt, FNextFlushAt, FNextFlashAt});
}

TxChunk* Receiver::PeekOutput(double now) {
    // Filler is made only when the queue has run empty, so replies already queued go out first. It
    // bypasses Say and so leaves no reply event.
    if (FOutput.empty() && FEndless && !FConfig.faults.silent) {
        static const char Pattern[] = "0123456789ABCDEF";
        std::string bytes;
        bytes.reserve(EndlessChunk);
        for (size_t i = 0; i < EndlessChunk; ++i) bytes += Pattern[i % 16];
        Queue(TxChunk{std::move(bytes), TalkBaud(), now, 0});
    }
    return FOutput.empty() ? nullptr : &FOutput.front();
}

void Receiver::Queue(TxChunk chunk) {
    // Additions to the queue pass through here to keep FOutputBytes equal to the unsent bytes,
    // which Say checks against OutputCap.
    FOutputBytes += chunk.bytes.size();
    FOutput.push_back(std::move(chunk));
}

void Receiver::ConsumeOutput(size_t count) {
    if (FOutput.empty()) return;
    TxChunk& front = FOutput.front();
    // Limited to the front chunk: with 10 bytes of which 4 are sent, a count of 20 takes 6 and the
    // rest is ignored. The caller therefore confirms chunk by chunk.
    const size_t taken = std::min(front.bytes.size() - front.sent, count);
    front.sent += taken;
    FOutputBytes -= taken;
    if (front.sent == front.bytes.size()) FOutput.pop_front();
}

size_t Receiver::DiscardOutput() {
    size_t dropped = 0;
    // Counts unsent bytes only; what was already consumed from the front chunk is not lost.
    for (const TxChunk& chunk : FOutput) dropped += chunk.bytes.size() - chunk.sent;
    FOutput.clear();
    FOutputBytes = 0;
    return dropped;
}

bool Receiver::TakeHangUpRequest() {
    // Reading clears the request, so each one is acted on once.
    const bool requested = FHangUpRequested;
    FHangUpRequested = false;
    return requested;
}

}  // namespace kavrin::sim
