#include "cli/StdoutSink.h"

TStdoutSink::TStdoutSink(std::FILE* out, TStatusDisplay& display, bool sharesTerminal)
    : FOut(out), FDisplay(display), FSharesTerminal(sharesTerminal) {}

void TStdoutSink::AppendLog(const std::string& line) {
    // The log's own line end is CR LF; a terminal or a script wants one line feed.
    std::string text = line;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    if (FSharesTerminal) FDisplay.ClearLive();
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), FOut);
    std::fflush(FOut);
}

void TStdoutSink::SetStatus(const std::string& text) { FDisplay.Status(text); }
