// The terminal's share of a session: stdout holds the activity log exactly (one message a line,
// LF ends, nothing else), and a stdout whose reader has gone stops the writing, not the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/ExitStatus.h"
#include "cli/OutputStream.h"
#include "cli/ReportRelay.h"
#include "cli/output/TerminalOutput.h"
#include "tests/support/VirtualHost.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

class TerminalOutputTest : public ::testing::Test {
protected:
    TVirtualHostScope host;
    std::string err;
    TStatusDisplay display{TStatusDisplay::TMode::Live, [this](const std::string& text) { err += text; }, 80};
};

TEST_F(TerminalOutputTest, LogLinesGoToStdoutWithALineFeedAndStatusTextsDoNot) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TOutputStream out(file);
    // stdout on the live line's terminal: the live line steps aside before each log line.
    out.BeforeWrite = [this] { display.ClearLive(); };
    TTerminalOutput terminal(&out, display);
    TReportRelay relay(terminal);
    SetReportSink(&relay);
    LogMessage(9, "Waiting for '+' (3 seconds)");
    LogMessage(2, "Status: -50% done");
    LogMessage(1, "");
    LogMessage(12, "dropped");
    SetReportSink(nullptr);

    EXPECT_EQ(Contents(file), "Status: -50% done\n\n");
    EXPECT_EQ(err, "\rWaiting for '+' (3 seconds)\r" + std::string(27, ' ') + "\r\rStatus: -50% done\r" +
                       std::string(17, ' ') + "\r");
    std::fclose(file);
}

TEST_F(TerminalOutputTest, TheResultEndsStderrOnceAndAFailureShowsEvenWhenQuiet) {
    TStatusDisplay quiet(
        TStatusDisplay::TMode::Quiet, [this](const std::string& text) { err += text; }, 80);
    TTerminalOutput terminal(nullptr, quiet);
    terminal.Result({ExitSuccess, "Upgrade complete: firmware flashed, receiver restarted", ""});
    EXPECT_EQ(err, "") << "--quiet";
    terminal.Result(
        {ExitFailed, "FAILED: Time-out while flashing firmware! The flash did not complete.", "flash-failed"});
    EXPECT_EQ(err, "FAILED: Time-out while flashing firmware! The flash did not complete.\n");
    err.clear();
    terminal.Result({ExitUsage, "FAILED: f.hex: no data records. Nothing was sent to the receiver.", "image-refused"});
    EXPECT_EQ(err, "FAILED: f.hex: no data records. Nothing was sent to the receiver.\n")
        << "a refused image ends with its result too";
}

#ifndef _WIN32
// A pipe whose reader has gone: the write fails (SIGPIPE ignored, as the program does), the
// stream stops writing, and everything else goes on.
TEST_F(TerminalOutputTest, AClosedStdoutStopsTheWritingNotTheCaller) {
    IgnoreBrokenPipes();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* writer = fdopen(ends[1], "w");
    ASSERT_NE(writer, nullptr);
    close(ends[0]);
    TOutputStream out(writer);
    TTerminalOutput terminal(&out, display);
    terminal.Log("Opening COM-port /dev/ttyUSB0");
    EXPECT_TRUE(out.Failed());
    terminal.Log("Established communication: +KAVRIN BOOT 3.1");
    terminal.Action("Uploading firmware...");
    EXPECT_NE(err.find("Uploading firmware...\n"), std::string::npos) << "stderr goes on";
    std::fclose(writer);
}
#endif

}  // namespace
