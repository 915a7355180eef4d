/*
 * Routes each message to the installed sink by its level; with no sink, formatted text is still
 * built and then dropped.
 */
#include "host/Reporting.h"

#include <cstdarg>
#include <cstdio>

namespace {
TReportSink* installed = nullptr;
}

void SetReportSink(TReportSink* sink) { installed = sink; }
TReportSink* ReportSink() { return installed; }

void LogMessage(int32_t level, const std::string& text) {
    level &= ~int32_t{0x100};
    if (!installed) return;
    if (level <= 8) installed->AppendLog(text + "\r\n");
    if (level <= 9) installed->SetStatus(text);
}

void LogPrintf(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes the list it is handed, so the measuring pass runs on a copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    // A negative length, a formatting error, leaves the text empty.
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(&text[0], static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);
    LogMessage(level, text);
}
