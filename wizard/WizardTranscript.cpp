/*
 * Sends each report to the window first, then to the transcript without its line end. One file
 * serves the session: RunBegins makes the folder, opens the file and writes its heading once, and
 * later runs add only their port. Failures to open and failures of later writes meet in
 * CannotWrite. The other records are passed on whether or not a file is open.
 */
#include "wizard/WizardTranscript.h"

#include <utility>

#include "upgrade/TranscriptFolder.h"
#include "wizard/WizardCommandLine.h"

namespace {

// A report's line without its line end.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

// The callback captures this and asks for the path only when a write fails, so it can be built
// before FTranscript is complete. The window sink is held by reference and must outlive this
// object.
TWizardTranscript::TWizardTranscript(TReportSink& window, std::string folder, TWallClock clock)
    : FWindow(window),
      FFolder(std::move(folder)),
      FClock(clock),
      FTranscript([this](const std::string& why) { CannotWrite("writing " + FTranscript.Path() + " failed: " + why); },
                  clock) {}

void TWizardTranscript::AppendLog(const std::string& line) {
    FWindow.AppendLog(line);
    FTranscript.Log(WithoutLineEnd(line));
}

void TWizardTranscript::SetStatus(const std::string& text) {
    FWindow.SetStatus(text);
    FTranscript.Status(text);
}

// Said in the window's log alone: the file is what failed.
void TWizardTranscript::CannotWrite(const std::string& why) {
    if (FToldCannotWrite) return;
    FToldCannotWrite = true;
    FWindow.AppendLog("The support transcript cannot be kept (" + why + "); the upgrade goes on without it\r\n");
}

void TWizardTranscript::RunBegins(const std::string& portText, const std::string& portPath) {
    if (!FBegun) {
        // Set before the attempt, so a folder or file that fails is not tried again at the next
        // run.
        FBegun = true;
        std::string error;
        if (FFolder.empty()) {
            CannotWrite("no folder for it: the system names no home or local application data folder");
        } else if (!MakeTranscriptFolder(FFolder, error)) {
            CannotWrite("cannot make the folder " + FFolder + ": " + error);
        } else {
#ifdef _WIN32
            const std::string path = FFolder + "\\" + TranscriptFileName(FClock(), portText);
#else
            const std::string path = FFolder + "/" + TranscriptFileName(FClock(), portText);
#endif
            if (FTranscript.Open(path, error)) {
                // Reached only once the new file is open; a session without one leaves the older
                // transcripts alone.
                KeepNewestTranscripts(FFolder);
                FTranscript.Write("start", WithoutLineEnd(WizardVersionText()));
            } else {
                CannotWrite("cannot open " + path + ": " + error);
            }
        }
    }
    FTranscript.Write("port", portText + " (" + portPath + ")");
}

void TWizardTranscript::Action(const std::string& text) {
    const std::string line = WithoutLineEnd(text);
    // A text of line ends alone, such as "\r\n", strips to nothing and leaves no record.
    if (!line.empty()) FTranscript.Write("action", line);
}

void TWizardTranscript::Notice(const std::string& text) {
    const std::string line = WithoutLineEnd(text);
    if (!line.empty()) FTranscript.Write("notice", line);
}

void TWizardTranscript::RunEnded(const std::string& line, const std::string& reason) {
    // The reason comes before the result, which is written in either case.
    if (!reason.empty()) FTranscript.Write("reason", reason);
    FTranscript.Write("result", WithoutLineEnd(line));
}

void TWizardTranscript::ProgramEnds(int exitStatus) { FTranscript.Write("exit", std::to_string(exitStatus)); }

std::string TWizardTranscript::Path() const { return FTranscript.IsOpen() ? FTranscript.Path() : std::string(); }
