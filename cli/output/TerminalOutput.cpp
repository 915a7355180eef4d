/*
 * Sends activity-log lines to stdout, when there is a stream for them, and the other events it
 * handles to the display, which decides by its mode what to show.
 */
#include "cli/output/TerminalOutput.h"

#include "cli/ExitStatus.h"

TTerminalOutput::TTerminalOutput(TOutputStream* stdoutLog, TStatusDisplay& display)
    : FStdout(stdoutLog), FDisplay(display) {}

void TTerminalOutput::Start(const TSessionStart& start) {
    // Goes through Error because the display drops Line and Notice in quiet mode.
    for (const TSentImage& image : start.Images)
        if (!image.Verified) FDisplay.Error("kavrin-upgrade-cli: " + UnverifiedWarning(image));
}

void TTerminalOutput::Log(const std::string& line) {
    if (FStdout != nullptr) FStdout->Write(line + "\n");
}

void TTerminalOutput::Action(const std::string& text) { FDisplay.Action(text); }
void TTerminalOutput::Notice(const std::string& text) { FDisplay.Notice(text); }
void TTerminalOutput::Status(const std::string& text) { FDisplay.Status(text); }
void TTerminalOutput::BootWait(int seconds, int limitSeconds) { FDisplay.BootWait(seconds, limitSeconds); }
void TTerminalOutput::ReplyWait(const TReplyWait& wait) { FDisplay.ReplyWait(wait); }
void TTerminalOutput::Progress(const TProgress& progress) { FDisplay.Progress(progress); }
void TTerminalOutput::Error(const std::string& text) { FDisplay.Error(text); }

void TTerminalOutput::Result(const TSessionResult& result) {
    // Must come first: Line and Error redraw the live line after their text, so progress not yet
    // cleared would reappear below the result.
    FDisplay.Finish();
    if (result.ExitStatus == ExitSuccess)
        FDisplay.Line(result.Line);
    else
        FDisplay.Error(result.Line);
}
