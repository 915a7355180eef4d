// Reporting: every message carries a level that decides where it lands.
//   level <= 8: the activity log (text + CR LF) and the status line
//   level 9:    the status line only
//   level >= 10: dropped
// Bit 0x100 of the level is ignored; comparisons are signed. Where the text lands is a sink set
// at start-up: the window's log and status bar, the terminal, or a recorder in the tests.
#pragma once

#include <cstdint>
#include <string>

// The levels in use: outcomes and errors, steps, and transient progress for the status line only.
constexpr int32_t LogOutcome = 1;
constexpr int32_t LogStep = 2;
constexpr int32_t LogStatusOnly = 9;

class TReportSink {
public:
    virtual ~TReportSink() = default;
    // One activity-log line: the message text followed by "\r\n".
    virtual void AppendLog(const std::string& line) = 0;
    // Replaces the status line's text.
    virtual void SetStatus(const std::string& text) = 0;
};

// Installs the sink; nullptr drops every message.
void SetReportSink(TReportSink* sink);
TReportSink* ReportSink();

void LogMessage(int32_t level, const std::string& text);

#if defined(__GNUC__)
#define KAVRIN_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KAVRIN_PRINTF_FORMAT(fmt, args)
#endif

// Formats with the C library's vsnprintf, without truncation, then passes the text on.
// Only fixed formats come here; texts holding an outside value go to LogMessage.
void LogPrintf(int32_t level, const char* format, ...) KAVRIN_PRINTF_FORMAT(2, 3);
