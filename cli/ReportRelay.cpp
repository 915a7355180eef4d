#include "cli/ReportRelay.h"

#include "host/HostServices.h"
#include "procedures/BootMode.h"
#include "procedures/UpgradeState.h"

void TReportRelay::AppendLog(const std::string& line) {
    // The log's own line end is CR LF; the outputs end their lines as their readers expect.
    std::string text = line;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    FOutput.Log(text);
}

void TReportRelay::SetStatus(const std::string& text) {
    if (Busy && BootState == BootPoll) {
        // Whole seconds, truncated, counted as the procedure counts them.
        FOutput.BootWait(static_cast<int>(SecondsSince(BootStartTime)), static_cast<int>(BootGiveUpAfterSeconds));
    }
    FOutput.Status(text);
}
