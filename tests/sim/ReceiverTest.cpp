/*
 * Drives a Receiver by hand, with no port and no real time. A wrapper hands it bytes at a stated
 * time and baud rate, advances its clock to collect what it sends, and captures its event log in
 * memory. Boot, flash and sentence times are measured from earlier events, so the times a test
 * passes must not run backwards. The bootloader tests first cycle the power and let the boot time
 * pass, then compare the answers, the state and the logged errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "EventLog.h"
#include "Nmea.h"
#include "Receiver.h"

namespace kavrin::sim {
namespace {

// A receiver driven by a fake clock: the test says what time it is.
class ReceiverUnderTest {
public:
    // Capture runs while the initializer list is evaluated, so the log already writes into FEvents
    // when the receiver is constructed.
    explicit ReceiverUnderTest(ReceiverConfig config) : FReceiver(Capture(std::move(config)), FLog) {}

    void Send(double now, const std::string& bytes, unsigned baud = BootBaud) {
        FReceiver.Receive(now, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          LineSettings{baud, 8, 'N', 1});
    }
    // Runs the clock to `now` and returns what the receiver sent meanwhile.
    std::string Output(double now) {
        FReceiver.Tick(now);
        std::string sent;
        while (TxChunk* chunk = FReceiver.PeekOutput(now)) {
            sent += chunk->bytes.substr(chunk->sent);
            // Consumes from the chunk's `sent` offset to its end, the same bytes just copied, so
            // that the next peek moves on and the loop can finish.
            FReceiver.ConsumeOutput(chunk->bytes.size() - chunk->sent);
        }
        return sent;
    }
    bool Logged(const std::string& fragment) const {
        for (const std::string& line : FEvents) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        return false;
    }
    Receiver& Get() { return FReceiver; }

private:
    ReceiverConfig Capture(ReceiverConfig config) {
        FLog.CaptureInto(&FEvents);
        return config;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the log and its vector exist before the receiver is given the log, and outlive
    // it.
    std::vector<std::string> FEvents;
    EventLog FLog;
    Receiver FReceiver;
};

// The tests derive their times from these values: a reset at 0.1 reaches the bootloader at 0.2,
// and a flash begun at 1.0 ends at 2.0.
ReceiverConfig QuickConfig() {
    ReceiverConfig config;
    config.listenBaud = 9600;
    config.bootSeconds = 0.1;
    config.flashSeconds = 1.0;
    return config;
}

TEST(Receiver, ResetHeardAtItsRateStartsTheBootloaderAfterTheBootTime) {
    ReceiverUnderTest rx(QuickConfig());
    rx.Send(0.0, "\rRESET\r", 4800);
    EXPECT_EQ(rx.Get().State(), ReceiverState::Normal);
    rx.Send(0.1, "\rRESET\rRESET\r", 9600);
    EXPECT_EQ(rx.Get().State(), ReceiverState::Starting);
    rx.Send(0.15, "?\r\n");
    EXPECT_EQ(rx.Output(0.15), "");  // still starting: hears nothing
    // The boot time counts from the reset at 0.1, so it is over now. The query sent at 0.15 was
    // dropped, not kept for a late answer.
    EXPECT_EQ(rx.Output(0.2), "");
    EXPECT_EQ(rx.Get().State(), ReceiverState::Boot);
    rx.Send(0.2, "?\r\n");
    EXPECT_EQ(rx.Output(0.2), "+KAVRIN BOOT 3.1\r\n");
}

TEST(Receiver, IgnoringResetItKeepsTalkingAtItsRateUntilAPowerCycle) {
    ReceiverConfig config = QuickConfig();
    config.listenBaud = 115200;
    config.nmea = true;
    config.ignoreReset = true;
    ReceiverUnderTest rx(config);
    rx.Send(0.1, "\rRESET\rRESET\r", 115200);
    EXPECT_EQ(rx.Get().State(), ReceiverState::Normal);
    EXPECT_TRUE(rx.Logged("\"ignored\":\"application\""));
    rx.Send(0.2, "?\r\n", 115200);
    const std::string sent = rx.Output(1.0);
    EXPECT_EQ(sent.rfind("$GPZDA,", 0), 0u) << sent;
    EXPECT_EQ(sent.find('+'), std::string::npos);

    rx.Get().PowerCycle(1.5);
    rx.Output(1.6);
    EXPECT_EQ(rx.Get().State(), ReceiverState::Boot);
}

TEST(Receiver, FlashStatusLinesFollowTheFlashTime) {
    ReceiverUnderTest rx(QuickConfig());
    rx.Get().PowerCycle(0.0);
    rx.Output(0.1);
    rx.Send(0.1, "R\r\n:0400100001020304E2\r\n:00000001FF\r\nC\r\n");
    EXPECT_EQ(rx.Output(0.1), "+OK\r\n+2\r\n");
    rx.Send(1.0, "W\n");
    EXPECT_EQ(rx.Get().State(), ReceiverState::Flashing);
    // Of the 1.0 s flash begun at 1.0, erasing is reported after 0.3 s, programming after 0.9 s
    // and verifying at the end. Reads at 1.29 and 1.99 show that the first and last lines don't
    // come early.
    EXPECT_EQ(rx.Output(1.29), "");
    EXPECT_EQ(rx.Output(1.3), "-Erasing Flash ROM...Ok\r\n");
    rx.Send(1.5, "?\r");  // busy: not answered
    EXPECT_EQ(rx.Output(1.9), "-Programming Flash ROM...Ok\r\n");
    EXPECT_EQ(rx.Output(1.99), "");
    EXPECT_EQ(rx.Output(2.0), "-Verifying Flash ROM...Ok\r\n");
    EXPECT_EQ(rx.Get().State(), ReceiverState::Boot);
    // A lone CR ends the command, and the restart takes effect without the clock being advanced.
    rx.Send(2.1, "S\r");
    EXPECT_EQ(rx.Get().State(), ReceiverState::Normal);
    EXPECT_EQ(rx.Get().Restarts(), 1);
}

TEST(Receiver, CountsOnlyValidRecordsAndLogsTheOthers) {
    ReceiverUnderTest rx(QuickConfig());
    rx.Get().PowerCycle(0.0);
    rx.Output(0.1);
    rx.Send(0.1, "R\r\n");
    // Valid: the bytes before the checksum add up to 0x1E, and 0x1E + 0xE2 = 0x100. The next line
    // differs only in its checksum.
    rx.Send(0.1, ":0400100001020304E2\r\n");
    rx.Send(0.1, ":0400100001020304E3\r\n");               // bad checksum
    rx.Send(0.1, ":04001000010203G4E2\n");                 // bad digit
    rx.Send(0.1, ":" + std::string(70000, '0') + "\r\n");  // overlong
    rx.Send(0.1, ":00000001FF\r");
    rx.Send(0.1, "C\r\n");
    EXPECT_EQ(rx.Output(0.1), "+OK\r\n+2\r\n");
    EXPECT_TRUE(rx.Logged("\"error\":\"bad_checksum\""));
    EXPECT_TRUE(rx.Logged("\"error\":\"bad_hex_digit\""));
    EXPECT_TRUE(rx.Logged("\"error\":\"overlong\""));
}

// Whatever arrives, the receiver keeps going and keeps its memory bounded: the line being
// received stays within the assembler's cap and unread output within the transmitter's, also
// when a line never ends and nobody reads.
TEST(Receiver, SurvivesArbitraryBytesInEveryState) {
    ReceiverConfig config = QuickConfig();
    config.flashSeconds = 0.01;
    ReceiverUnderTest rx(config);
    size_t longestLine = 0;
    size_t mostQueued = 0;
    auto track = [&] {
        longestLine = std::max(longestLine, rx.Get().PendingLineBytes());
        mostQueued = std::max(mostQueued, rx.Get().QueuedOutputBytes());
    };
    std::mt19937 random(777);
    const std::string pieces[] = {
        "R\r\n",           "C\r", "W\n", "S\r\n", "?\r\n", "\rRESET\r", ":0400100001020304E2\r\n",
        ":00000001FF\r\n", ":",   "\r",  "\n"};
    double now = 0;
    for (int round = 0; round < 5000; ++round) {
        now += 0.001;
        // A random S or RESET can take it out of the bootloader; the power cycle every 500 rounds
        // brings it back after about 100 rounds of boot time.
        if (round % 500 == 0) rx.Get().PowerCycle(now);
        std::string bytes;
        if (random() % 3 == 0) {
            bytes.resize(random() % 64);
            for (char& c : bytes) c = static_cast<char>(random() % 256);
        } else {
            bytes = pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        rx.Send(now, bytes, random() % 5 == 0 ? 9600 : BootBaud);
        // Measured before Output empties the queue, while it is at its fullest.
        track();
        rx.Output(now);
    }

    rx.Get().PowerCycle(now);
    now += 0.2;
    rx.Output(now);
    ASSERT_EQ(rx.Get().State(), ReceiverState::Boot);
    const std::string noLineEnd(4096, 'x');
    for (int chunk = 0; chunk < 64; ++chunk) {  // 256 KiB
        rx.Send(now, noLineEnd);
        track();
    }
    EXPECT_TRUE(rx.Logged("\"error\":\"overlong\""));
    // Ends the overlong line; otherwise the first query below would count as more of that line.
    rx.Send(now, "\r\n");
    for (int poll = 0; poll < 10000; ++poll) {  // 180 kB of greetings, none read
        rx.Send(now, "?\r\n");
        track();
    }
    EXPECT_EQ(longestLine, LineAssembler::DefaultMaxLength);
    EXPECT_LE(mostQueued, Receiver::OutputCap);
    // A greeting has 18 bytes, so one that no longer fits whole can leave up to 17 unused; the 20
    // allows for that.
    EXPECT_GT(mostQueued, Receiver::OutputCap - 20) << "the transmitter filled up to its cap";
    EXPECT_EQ(rx.Output(now).size(), mostQueued);
    rx.Send(now, "?\r\n");
    EXPECT_EQ(rx.Output(now), "+KAVRIN BOOT 3.1\r\n") << "read again, it answers again";
}

// An upload of two record lines, as the program sends it.
const std::string TwoLineUpload = "R\r\n:0400100001020304E2\r\n:00000001FF\r\nC\r\n";

TEST(Receiver, WrongCountCanHitOneUploadOnly) {
    ReceiverConfig config = QuickConfig();
    std::string error;
    ASSERT_TRUE(AddFault("wrong-count=2", config.faults, error)) << error;
    ReceiverUnderTest rx(config);
    rx.Get().PowerCycle(0.0);
    rx.Output(0.1);
    // The fault picks the second upload: its two records are reported as 3, and the third upload
    // gets the right count again.
    const char* expected[] = {"+OK\r\n+2\r\n", "+OK\r\n+3\r\n", "+OK\r\n+2\r\n"};
    for (const char* answers : expected) {
        rx.Send(0.1, TwoLineUpload);
        EXPECT_EQ(rx.Output(0.1), answers);
    }
    Faults refused;
    EXPECT_FALSE(AddFault("wrong-count=0", refused, error));
    EXPECT_EQ(error, "fault 'wrong-count': expected an upload number >= 1, got '0'");
}

TEST(Receiver, FlashChatterFollowsASuccessfulFlashUntilTheRestart) {
    ReceiverConfig config = QuickConfig();
    std::string error;
    ASSERT_TRUE(AddFault("flash-chatter", config.faults, error)) << error;
    ReceiverUnderTest rx(config);
    rx.Get().PowerCycle(0.0);
    rx.Output(0.1);
    rx.Send(0.1, TwoLineUpload);
    EXPECT_EQ(rx.Output(0.1), "+OK\r\n+2\r\n");
    rx.Send(0.1, "W\r\n");
    EXPECT_EQ(rx.Output(1.1),
              "-Erasing Flash ROM...Ok\r\n-Programming Flash ROM...Ok\r\n-Verifying Flash ROM...Ok\r\n");
    // Then a line every 0.1 s, none of them an answer, for as long as it stays in the bootloader.
    for (double at = 1.2; at < 7.0; at += 0.1) {
        // The extra 0.001 s keeps rounding in the repeated addition of 0.1 from reading just
        // before a line is due.
        const std::string line = rx.Output(at + 0.001);
        ASSERT_FALSE(line.empty()) << at;
        EXPECT_NE(line[0], '+') << line;
        EXPECT_NE(line[0], '-') << line;
    }
    rx.Send(7.0, "S\r\n");
    // Takes out what is still queued at the restart, so the next read shows only what came after
    // it.
    rx.Output(7.0);
    EXPECT_EQ(rx.Output(7.999), "") << "the chatter ends with the restart";
    EXPECT_EQ(rx.Output(8.0), ZdaSentence(8) + "\r\n") << "only the application talks";
    EXPECT_EQ(rx.Output(9.0), ZdaSentence(9) + "\r\n");
}

// After "S" the application talks again, its sentence once a second at its rate, even when it was
// quiet before; the fault keeps it quiet, --nmea or not.
TEST(Receiver, TheApplicationTalksAfterTheRestartUnlessTheFaultKeepsItQuiet) {
    for (const bool silentAfterRestart : {false, true}) {
        for (const bool nmea : {false, true}) {
            SCOPED_TRACE(std::to_string(silentAfterRestart) + " " + std::to_string(nmea));
            ReceiverConfig config = QuickConfig();
            config.nmea = nmea;
            std::string error;
            if (silentAfterRestart) {
                ASSERT_TRUE(AddFault("silent-after-restart", config.faults, error)) << error;
            }
            ReceiverUnderTest rx(config);
            rx.Get().PowerCycle(0.0);
            rx.Output(0.1);
            rx.Send(0.1, "S\r\n");
            EXPECT_EQ(rx.Get().State(), ReceiverState::Normal);
            EXPECT_EQ(rx.Output(1.099), "");
            // The restart at 0.1 puts the first sentence at 1.1, and the sentence carries the
            // whole second, 1.
            const std::string sentence = ZdaSentence(1) + "\r\n";
            // Peeks here because Output returns only text: the chunk's rate has to be read before
            // the chunk is consumed. The Output call below then collects the same chunk.
            rx.Get().Tick(1.1);
            const TxChunk* chunk = rx.Get().PeekOutput(1.1);
            ASSERT_EQ(chunk != nullptr, !silentAfterRestart);
            if (chunk != nullptr) {
                EXPECT_EQ(chunk->baud, 9600u) << "at its own rate";
            }
            EXPECT_EQ(rx.Output(1.1), silentAfterRestart ? "" : sentence);
            EXPECT_EQ(rx.Logged("silent-after-restart"), silentAfterRestart);
        }
    }
}

}  // namespace
}  // namespace kavrin::sim
