// The wizard's support transcript: the records the command line's --log writes, in a file of the
// user's transcript folder (upgrade/TranscriptFolder.h), opened when the session's first run
// begins. It stands between the reports and the window: every activity-log line and status text
// reaches the window as before, and the file besides. A folder or file that cannot be written never
// stops an upgrade; the activity log says so once.
#pragma once

#include <string>

#include "host/Reporting.h"
#include "upgrade/Timestamp.h"
#include "upgrade/Transcript.h"

class TWizardTranscript final : public TReportSink {
public:
    // folder: where the file goes; empty when the system names no folder.
    TWizardTranscript(TReportSink& window, std::string folder, TWallClock clock = WallClockNow);

    void AppendLog(const std::string& line) override;
    void SetStatus(const std::string& text) override;

    // A run on the port begins; the session's first opens the file.
    void RunBegins(const std::string& portText, const std::string& portPath);
    // What the page says: a current action, or a text beside it (a notice).
    void Action(const std::string& text);
    void Notice(const std::string& text);
    // How a run ended, in the page's words, and why as one word; no reason after a success.
    void RunEnded(const std::string& line, const std::string& reason);
    // The program ends with this status.
    void ProgramEnds(int exitStatus);

    // The file's path, once it is open; empty before the first run and when it could not be written.
    std::string Path() const;

private:
    void CannotWrite(const std::string& why);

    TReportSink& FWindow;
    std::string FFolder;
    TWallClock FClock;
    TTranscript FTranscript;
    bool FBegun = false;
    bool FToldCannotWrite = false;
};
