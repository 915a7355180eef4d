// stdout holds the activity log exactly: one message a line, LF ends, nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/StdoutSink.h"
#include "tests/support/VirtualHost.h"

namespace {

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(StdoutSinkTest, LogLinesGoToStdoutWithALineFeedAndStatusTextsDoNot) {
    TVirtualHostScope host;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::string err;
    TStatusDisplay display(
        TStatusDisplay::TMode::Live, [&err](const std::string& text) { err += text; }, 80);
    TStdoutSink sink(out, display, true);
    SetReportSink(&sink);
    LogMessage(9, "Waiting for '+' (3 seconds)");
    LogMessage(2, "Status: -50% done");
    LogMessage(1, "");
    LogMessage(12, "dropped");
    SetReportSink(nullptr);

    EXPECT_EQ(Contents(out), "Status: -50% done\n\n");
    // The live line stepped aside before each log line on the shared terminal.
    EXPECT_EQ(err, "\rWaiting for '+' (3 seconds)\r" + std::string(27, ' ') + "\r\rStatus: -50% done\r" +
                       std::string(17, ' ') + "\r");
    std::fclose(out);
}

}  // namespace
