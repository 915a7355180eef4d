// --log: a transcript a support desk can read. Appended, never truncated; a time to the
// millisecond on every line; counters on the status line at most once a second; a failing disk
// reported once and the session going on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/output/SessionLog.h"
#include "tests/support/VirtualHost.h"
#include "upgrade/Timestamp.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-12-17T09:15:02.431Z
const system_clock::time_point Noon = system_clock::time_point(milliseconds(1797498902431LL));

// Opened in binary so that a stray carriage return stays in the line and fails the comparison. The
// line end after the last line adds no empty entry. A file that cannot be opened gives an empty
// vector, the same as an empty file.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the path, so two tests of this fixture do not write to
        // the same file.
        path = ::testing::TempDir() + "kavrin-session-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // The log appends, so a file left by an aborted run would put its old lines in front of
        // the expected ones.
        std::remove(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }

    // Hands the log two callbacks in place of the real surroundings: failure texts are collected
    // in failures, and the time is read from now at the moment of the call. Both capture this, so
    // a test moves the printed time by changing now, and the log must not outlive the fixture.
    TSessionLog Make() {
        return TSessionLog([this](const std::string& text) { failures.push_back(text); }, [this] { return now; });
    }

    // A clock apart from now: the limit on status lines follows this one, while the printed times
    // follow now. That is why the counter test advances the host and still sees one unchanged
    // timestamp.
    TVirtualHostScope host;
    std::string path;
    std::vector<std::string> failures;
    system_clock::time_point now = Noon;
};

TEST(TimestampTest, IsIso8601InUtcWithMilliseconds) {
    EXPECT_EQ(IsoTimestamp(Noon), "2026-12-17T09:15:02.431Z");
    // Five milliseconds after the epoch shows that the fraction is padded to three digits: .005,
    // not .5.
    EXPECT_EQ(IsoTimestamp(system_clock::time_point(milliseconds(5))), "1970-01-01T00:00:00.005Z");
}

TEST_F(SessionLogTest, EveryLineCarriesTheTimeAndWhatKindOfLineItIs) {
    TSessionLog log = Make();
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    // The two images cover both forms of the image line. The first has a key id and so prints
    // "signed by key" with the key's source and version; the second has an empty key id and prints
    // "trusted as part of the program". The CRC is padded to eight hex digits (0x1234 becomes
    // 0x00001234), while the digest is printed as given.
    log.Start({"kavrin-upgrade-cli -p ttyUSB0 --log 'my log.txt'",
               "2.25.0",
               "ttyUSB0",
               "/dev/ttyUSB0",
               {{"firmware", "fw 7.hex", 1629331, 46548, 700000, 0x0BADCAFE, true, "BFAB77063116EF04",
                 "built-in primary", "2.26", "0badcafe"},
                {"settings-reset", "built-in", 4520, 130, 2048, 0x1234, true, "", "program", "", "1234"}}});
    // Separates the lines written by Start, stamped .431, from the later ones at .438, which shows
    // that the time is read anew and not kept from the opening.
    now += milliseconds(7);
    log.Log("Opening COM-port /dev/ttyUSB0");
    log.Status("Opening COM-port /dev/ttyUSB0");
    log.Notice("Trying to enter boot mode... please wait...");
    log.Action("Uploading firmware...");
    log.Error("kavrin-upgrade-cli: port /dev/ttyUSB0 failed while writing: the line hung up");
    // One result becomes three lines, in the order reason, result, exit; ExitPortError is written
    // as its number, 4.
    log.Result({ExitPortError, "FAILED: port /dev/ttyUSB0 failed while writing.", "port-failed"});
    EXPECT_EQ(Lines(path), (std::vector<std::string>{
                               "2026-12-17T09:15:02.431Z start   kavrin-upgrade-cli 2.25.0",
                               "2026-12-17T09:15:02.431Z command kavrin-upgrade-cli -p ttyUSB0 --log 'my log.txt'",
                               "2026-12-17T09:15:02.431Z port    ttyUSB0 (/dev/ttyUSB0)",
                               "2026-12-17T09:15:02.431Z image   firmware: fw 7.hex, 1629331 bytes, 46548 record "
                               "lines, 700000 data bytes, CRC-32 of data 0x0BADCAFE, signed by key BFAB77063116EF04 "
                               "(built-in primary), version 2.26, BLAKE2b-512 0badcafe",
                               "2026-12-17T09:15:02.431Z image   settings-reset: built-in, 4520 bytes, 130 record "
                               "lines, 2048 data bytes, CRC-32 of data 0x00001234, trusted as part of the program, "
                               "BLAKE2b-512 1234",
                               "2026-12-17T09:15:02.438Z log     Opening COM-port /dev/ttyUSB0",
                               "2026-12-17T09:15:02.438Z notice  Trying to enter boot mode... please wait...",
                               "2026-12-17T09:15:02.438Z action  Uploading firmware...",
                               "2026-12-17T09:15:02.438Z error   kavrin-upgrade-cli: port /dev/ttyUSB0 failed while "
                               "writing: the line hung up",
                               "2026-12-17T09:15:02.438Z reason  port-failed",
                               "2026-12-17T09:15:02.438Z result  FAILED: port /dev/ttyUSB0 failed while writing.",
                               "2026-12-17T09:15:02.438Z exit    4",
                           }))
        << "the status line showing the log line is not written twice";
}

TEST_F(SessionLogTest, AppendsToWhatIsThereAndWritesEachLineAtOnce) {
    // The stream is a temporary, closed at the end of this statement, so its text is in the file
    // before the log opens it.
    std::ofstream(path, std::ios::binary) << "an earlier session\n";
    TSessionLog log = Make();
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    log.Log("Opening COM-port /dev/ttyUSB0");
    // Read while the log is still open: the line is already in the file.
    EXPECT_EQ(Lines(path),
              (std::vector<std::string>{"an earlier session",
                                        "2026-12-17T09:15:02.431Z log     Opening COM-port /dev/ttyUSB0"}));
}

TEST_F(SessionLogTest, CountersOnTheStatusLineAtMostOnceASecondNewTextsAtOnce) {
    TSessionLog log = Make();
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    log.Status("0 lines uploaded (0%)");
    // Looks come every 100 ms, so look 10 is the first one a full second after the opening status
    // and is written as "1000 lines uploaded (10%)". Look 20 is the next. The looks between them,
    // and 21 to 25, differ from the last written text just in their numbers and are dropped.
    for (int look = 1; look <= 25; ++look) {
        VirtualHost().Advance(100);
        log.Status(std::to_string(look * 100) + " lines uploaded (" + std::to_string(look) + "%)");
    }
    // 550 ms after the last written line: too early for another counter, so this text gets through
    // because its words differ.
    VirtualHost().Advance(50);
    log.Status("Waiting for '+' (0 seconds)");
    std::vector<std::string> statuses;
    // Cuts off the fixed front of the line: 24 characters of time, one blank and the kind padded
    // to eight columns, 33 together.
    for (const std::string& line : Lines(path)) statuses.push_back(line.substr(33));
    EXPECT_EQ(statuses, (std::vector<std::string>{"0 lines uploaded (0%)", "1000 lines uploaded (10%)",
                                                  "2000 lines uploaded (20%)", "Waiting for '+' (0 seconds)"}))
        << "the same text with new numbers waits a second; another text is written at once";
}

TEST_F(SessionLogTest, LineEndsInsideATextDoNotBreakTheLine) {
    TSessionLog log = Make();
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    // Each line end becomes one blank, including the last one, so the expected line ends in a
    // blank.
    log.Log("Status: -two\rlines\n");
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"2026-12-17T09:15:02.431Z log     Status: -two lines "}));
}

TEST_F(SessionLogTest, AFileThatCannotBeOpenedIsNamed) {
    TSessionLog log = Make();
    std::string error;
    // The folder does not exist and Open does not create it. The message must hold the path
    // followed by a colon, after which the system's reason has its place.
    EXPECT_FALSE(log.Open(::testing::TempDir() + "no-such-folder/session.log", error));
    EXPECT_NE(error.find("cannot open the log file "), std::string::npos) << error;
    EXPECT_NE(error.find("no-such-folder/session.log: "), std::string::npos) << error;
}

#ifdef __linux__
TEST_F(SessionLogTest, AFullDiskIsReportedOnceAndTheSessionGoesOn) {
    TSessionLog log = Make();
    std::string error;
    // This device opens normally and then refuses each write with "No space left on device", so
    // the failure appears while logging and not in Open.
    ASSERT_TRUE(log.Open("/dev/full", error)) << error;
    log.Log("one");
    log.Log("two");
    log.Result({ExitSuccess, "Upgrade complete: firmware flashed, receiver restarted", ""});
    // Three calls would each have had something to write, but the first failure is the one
    // reported; the later calls return without another message.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0],
              "kavrin-upgrade-cli: writing the log file /dev/full failed: No space left on device; the session goes "
              "on without it");
}
#endif

TEST(QuotedCommandLineTest, QuotesWhatAShellWouldSplitOrExpand) {
    // The whole argument is quoted, not just the part with the blank. A quote inside an argument
    // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The
    // empty argument becomes '' so that it still counts as an argument when the line is pasted
    // into a shell.
    EXPECT_EQ(QuotedCommandLine({"kavrin-upgrade-cli", "-p", "/dev/ttyUSB0", "--firmware-file=fw 2.hex", "it's", ""}),
              "kavrin-upgrade-cli -p /dev/ttyUSB0 '--firmware-file=fw 2.hex' 'it'\\''s' ''");
}

}  // namespace
