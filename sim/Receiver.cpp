#include "Receiver.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "EventLog.h"
#include "Nmea.h"
#include "RecordCheck.h"

namespace kavrin::sim {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kNmeaPeriod = 1.0;
constexpr double kChatterPeriod = 0.2;
constexpr double kFlushPeriod = 0.1;  // well under the program's 0.5 s of silence
constexpr double kProgressPeriod = 1.0;
constexpr size_t kLoggedTextMax = 80;
constexpr size_t kEndlessChunk = 1024;
// A program that holds the port without reading must not make us grow
// without bound; a real transmitter would lose the excess as well.
constexpr size_t kOutputCap = size_t{64} * 1024;

const char kGreeting[] = "+KAVRIN BOOT 3.1";
const char kShortGreeting[] = "+KAVRIN-B3";  // "+" and 9: one short of what counts

// Next time of a periodic timer, without a burst of catch-up after a stall.
double Later(double due, double period, double now) {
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

Receiver::Receiver(ReceiverConfig config, EventLog& log)
    : config_(std::move(config)),
      log_(log),
      nextNmeaAt_(config_.nmea ? kNmeaPeriod : kNever),
      nextChatterAt_(config_.faults.chatter ? kChatterPeriod : kNever),
      bootUpAt_(kNever),
      powerCycleAt_(kNever),
      rReplyAt_(kNever),
      nextFlushAt_(kNever),
      flushUntil_(kNever),
      nextFlashAt_(kNever) {}

unsigned Receiver::ListenBaud() const {
    switch (state_) {
        case ReceiverState::Normal: return config_.listenBaud;
        case ReceiverState::Starting: return 0;
        case ReceiverState::Boot:
        case ReceiverState::Flashing: return kBootBaud;
    }
    return 0;
}

unsigned Receiver::TalkBaud() const { return state_ == ReceiverState::Normal ? config_.listenBaud : kBootBaud; }

void Receiver::Log(double now, const Event& event) { log_.Write(now, event); }

void Receiver::Enter(double now, ReceiverState to, const char* cause, unsigned baud) {
    Event event("state");
    event.Text("from", StateName(state_)).Text("to", StateName(to)).Text("cause", cause);
    if (baud != 0) event.Int("baud", baud);
    Log(now, event);
    state_ = to;
    nextNmeaAt_ = (to == ReceiverState::Normal && config_.nmea) ? now + kNmeaPeriod : kNever;
    const bool chats =
        config_.faults.chatter && !greeted_ && (to == ReceiverState::Normal || to == ReceiverState::Boot);
    nextChatterAt_ = chats ? now + kChatterPeriod : kNever;
    if (to != ReceiverState::Flashing) nextFlashAt_ = kNever;
}

void Receiver::Say(double now, const std::string& line) {
    Event event("reply");
    event.Text("text", line).Int("baud", TalkBaud());
    if (config_.faults.silent) {
        Log(now, event.Flag("suppressed", true));
        return;
    }
    if (outputBytes_ + line.size() + 2 > kOutputCap) {
        Log(now, event.Flag("overflow", true));
        return;
    }
    Log(now, event);
    Queue(TxChunk{line + "\r\n", TalkBaud(), now, 0});
}

void Receiver::ClearSession() {
    greeted_ = false;
    endless_ = false;
    rReplyAt_ = kNever;
    nextFlushAt_ = kNever;
    flushUntil_ = kNever;
    nextFlashAt_ = kNever;
    DiscardOutput();  // a restarting chip loses what its transmitter held
    lines_.Reset();
}

void Receiver::StartBooting(double now, const char* cause, unsigned baud) {
    ClearSession();
    Enter(now, ReceiverState::Starting, cause, baud);
    bootUpAt_ = now + config_.bootSeconds;
}

void Receiver::PowerCycle(double now) {
    Log(now, Event("power_cycle"));
    powerCycleAt_ = kNever;
    StartBooting(now, "power-cycle", 0);
}

void Receiver::Restart(double now) {
    ++restarts_;
    ClearSession();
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
    lastLineBaud_ = line.baud;
    std::vector<AssembledLine> done;
    lines_.Feed(data, len, heard, done);
    const ReceiverState before = state_;
    for (AssembledLine& assembled : done) {
        // A restart or a change of rate loses whatever else was in flight.
        if (state_ != before) break;
        HandleLine(now, assembled);
    }
}

void Receiver::HandleLine(double now, AssembledLine& line) {
    if (line.overlong) {
        Log(now, Event("line_error").Text("error", "overlong").Int("len", static_cast<long long>(line.text.size())));
        if (state_ == ReceiverState::Boot && !line.text.empty() && line.text[0] == ':') {
            ++recordsSeen_;
            ++recordErrors_;
        }
        return;
    }
    if (line.garbled) {
        Log(now, Event("line_noise").Int("len", static_cast<long long>(line.text.size())));
        return;
    }
    if (line.text.empty()) return;
    if (state_ == ReceiverState::Normal) {
        HandleNormalLine(now, line.text, lastLineBaud_);
    } else if (state_ == ReceiverState::Boot) {
        HandleBootLine(now, line.text);
    } else if (state_ == ReceiverState::Flashing) {
        Log(now, Event("command").Text("cmd", line.text.substr(0, kLoggedTextMax)).Text("ignored", "busy"));
    }
}

void Receiver::HandleNormalLine(double now, const std::string& text, unsigned baud) {
    if (text != "RESET") return;  // the navigation firmware takes no other input
    if (config_.faults.powerCycle) {
        Log(now, Event("fault").Text("name", "power-cycle").Text("detail", "reset ignored"));
        if (config_.faults.powerCycleAfter >= 0 && powerCycleAt_ == kNever) {
            powerCycleAt_ = now + config_.faults.powerCycleAfter;
        }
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
    Log(now, Event("command").Text("cmd", text.substr(0, kLoggedTextMax)).Flag("known", known));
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
    const Faults& faults = config_.faults;
    if (faults.chatter) Say(now, TextSentence("KAVRIN BOOT ROM"));
    Say(now, faults.shortGreeting ? kShortGreeting : kGreeting);
    if (faults.chatter) Say(now, TextSentence("KAVRIN READY"));
    if (greeted_) return;
    greeted_ = true;
    nextChatterAt_ = kNever;
    if (faults.flushData) {
        flushUntil_ = now + faults.flushDataSeconds;
        nextFlushAt_ = now + kFlushPeriod;
    }
    if (faults.endless == Faults::Endless::AfterGreeting) {
        Log(now, Event("fault").Text("name", "endless-data"));
        endless_ = true;
    }
}

void Receiver::StartUpload(double now) {
    ++uploads_;
    recordsSeen_ = 0;
    recordsCounted_ = 0;
    recordErrors_ = 0;
    addressBase_ = 0;
    image_.clear();
    staged_.Clear();
    const Faults& faults = config_.faults;
    if (faults.endless == Faults::Endless::OnR) {
        Log(now, Event("fault").Text("name", "endless-data"));
        endless_ = true;
        return;
    }
    if (faults.rSilentSeconds > 0) {
        Log(now, Event("fault").Text("name", "r-silent"));
        rReplyAt_ = now + faults.rSilentSeconds;
        return;
    }
    Say(now, "+OK");
}

void Receiver::HandleRecord(double now, std::string text) {
    ++recordsSeen_;
    const Faults& faults = config_.faults;
    const bool firstUpload = uploads_ <= 1;  // a line glitch, not a lasting defect
    if (firstUpload && faults.dropLine == recordsSeen_) {
        Log(now, Event("record_dropped").Int("line", recordsSeen_));
    } else {
        if (firstUpload && faults.corruptLine == recordsSeen_) {
            text.back() = text.back() == '0' ? '1' : '0';
            Log(now, Event("record_corrupted").Int("line", recordsSeen_));
        }
        image_ += text;
        image_ += "\r\n";
        const RecordCheckResult record = CheckRecordLine(text.data(), text.size());
        if (!record.Ok()) {
            ++recordErrors_;
            Log(now, Event("record_error")
                         .Int("line", recordsSeen_)
                         .Text("error", RecordErrorName(record.error))
                         .Text("text", text.substr(0, kLoggedTextMax)));
        } else {
            ++recordsCounted_;
            const uint32_t field = (static_cast<uint32_t>(record.data[0]) << 8) | record.data[1];
            if (record.type == kData) {
                staged_.Write(addressBase_ + record.address, record.data.data(), record.count);
            } else if (record.type == kExtendedSegmentAddress) {
                addressBase_ = field << 4;
            } else if (record.type == kExtendedLinearAddress) {
                addressBase_ = field << 16;
            }
        }
    }
    if (faults.hangUpAfter != 0 && !hangUpDone_ && recordsSeen_ >= faults.hangUpAfter) {
        Log(now, Event("fault").Text("name", "hang-up").Int("line", recordsSeen_));
        hangUpDone_ = true;
        hangUpRequested_ = true;
    }
}

void Receiver::ReportCount(double now) {
    if (config_.onImage) config_.onImage(image_);
    const long reported = recordsCounted_ + (config_.faults.wrongCount ? 1 : 0);
    Log(now, Event("count")
                 .Int("records", recordsCounted_)
                 .Int("errors", recordErrors_)
                 .Int("seen", recordsSeen_)
                 .Int("reported", reported));
    Say(now, "+" + std::to_string(reported));
}

void Receiver::StartFlash(double now) {
    Enter(now, ReceiverState::Flashing, "write");
    flashStartedAt_ = now;
    flashStep_ = 0;
    progressPercent_ = 0;
    nextFlashAt_ = now + 0.3 * config_.flashSeconds;
}

void Receiver::FlashStep(double now) {
    const double total = config_.flashSeconds;
    const Faults& faults = config_.faults;
    if (flashStep_ == 0) {
        flashed_.Clear();
        Say(now, "-Erasing Flash ROM...Ok");
        flashStep_ = 1;
        nextFlashAt_ = faults.flashNeverEnds ? now + kProgressPeriod : flashStartedAt_ + 0.9 * total;
        return;
    }
    if (flashStep_ == 1) {
        if (faults.flashNeverEnds) {
            progressPercent_ = std::min(99, progressPercent_ + 9);
            Say(now, "-Programming Flash ROM..." + std::to_string(progressPercent_) + "%");
            nextFlashAt_ = now + kProgressPeriod;
            return;
        }
        flashed_ = staged_;
        Say(now, "-Programming Flash ROM...Ok");
        flashStep_ = 2;
        nextFlashAt_ = flashStartedAt_ + total;
        return;
    }
    if (faults.flashFails) {
        Say(now, "-Verifying Flash ROM...FAILED");
        Log(now, Event("fault").Text("name", "flash-fails"));
        Enter(now, ReceiverState::Boot, "flash-failed");
        return;
    }
    Say(now, "-Verifying Flash ROM...Ok");
    Log(now, Event("flashed").Int("bytes", static_cast<long long>(flashed_.ByteCount())));
    if (config_.onFlashed) config_.onFlashed(flashed_);
    Enter(now, ReceiverState::Boot, "flashed");
}

void Receiver::Tick(double now) {
    if (powerCycleAt_ <= now) PowerCycle(now);
    if (state_ == ReceiverState::Starting && bootUpAt_ <= now) {
        bootUpAt_ = kNever;
        lines_.Reset();
        Enter(now, ReceiverState::Boot, "booted");
    }
    if (rReplyAt_ <= now) {
        rReplyAt_ = kNever;
        if (state_ == ReceiverState::Boot) Say(now, "+OK");
    }
    while (state_ == ReceiverState::Flashing && nextFlashAt_ <= now) FlashStep(now);
    if (nextNmeaAt_ <= now) {
        const auto seconds = static_cast<std::time_t>(now);
        Say(now, ZdaSentence(config_.utcAtZero + seconds));
        nextNmeaAt_ = Later(nextNmeaAt_, kNmeaPeriod, now);
    }
    if (nextChatterAt_ <= now) {
        Say(now, TextSentence("KAVRIN WAITING"));
        nextChatterAt_ = Later(nextChatterAt_, kChatterPeriod, now);
    }
    if (nextFlushAt_ <= now) {
        if (now >= flushUntil_) {
            nextFlushAt_ = kNever;
        } else {
            Say(now, TextSentence("KAVRIN STATUS"));
            nextFlushAt_ = Later(nextFlushAt_, kFlushPeriod, now);
        }
    }
}

double Receiver::NextWakeup() const {
    return std::min({nextNmeaAt_, nextChatterAt_, bootUpAt_, powerCycleAt_, rReplyAt_, nextFlushAt_, nextFlashAt_});
}

TxChunk* Receiver::PeekOutput(double now) {
    if (output_.empty() && endless_ && !config_.faults.silent) {
        static const char kPattern[] = "0123456789ABCDEF";
        std::string bytes;
        bytes.reserve(kEndlessChunk);
        for (size_t i = 0; i < kEndlessChunk; ++i) bytes += kPattern[i % 16];
        Queue(TxChunk{std::move(bytes), TalkBaud(), now, 0});
    }
    return output_.empty() ? nullptr : &output_.front();
}

void Receiver::Queue(TxChunk chunk) {
    outputBytes_ += chunk.bytes.size();
    output_.push_back(std::move(chunk));
}

void Receiver::ConsumeOutput(size_t count) {
    if (output_.empty()) return;
    TxChunk& front = output_.front();
    const size_t taken = std::min(front.bytes.size() - front.sent, count);
    front.sent += taken;
    outputBytes_ -= taken;
    if (front.sent == front.bytes.size()) output_.pop_front();
}

size_t Receiver::DiscardOutput() {
    size_t dropped = 0;
    for (const TxChunk& chunk : output_) dropped += chunk.bytes.size() - chunk.sent;
    output_.clear();
    outputBytes_ = 0;
    return dropped;
}

bool Receiver::TakeHangUpRequest() {
    const bool requested = hangUpRequested_;
    hangUpRequested_ = false;
    return requested;
}

}  // namespace kavrin::sim
