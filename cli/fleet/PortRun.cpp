/*
 * Folds a run's events into its latest state and renders that state as one line of text.
 */
#include "cli/fleet/PortRun.h"

#include "cli/output/JsonSchema.h"

void TPortRun::Take(const TRunEvent& event) {
    if (event.Type == JsonSchema::Action || event.Type == JsonSchema::Status) {
        Phase = event.Text;
        // A new action begins without progress, so that figures of the step before do not stand
        // beside it; a status text leaves them in place.
        if (event.Type == JsonSchema::Action) Progress.reset();
    } else if (event.Type == JsonSchema::Progress) {
        Progress = event.Progress;
    } else if (event.Type == JsonSchema::Result) {
        ExitStatus = event.ExitStatus;
        ResultText = event.Text;
    }
    if (event.Attempt > 0) Attempts = event.Attempt;
}

std::string TPortRun::LiveText(size_t portWidth, size_t columns) const {
    std::string text = Label();
    if (text.size() < portWidth) text.append(portWidth - text.size(), ' ');
    text += "  ";
    if (State == TState::Waiting) {
        text += "waiting";
    } else if (State == TState::Done) {
        text += ResultText;
    } else {
        text += Phase;
        if (Progress && text.size() + 2 < columns) {
            const std::string progress = ProgressLiveText(*Progress, columns - text.size() - 2);
            if (!progress.empty()) text += "  " + progress;
        }
    }
    // The label and the phase or result are added unmeasured, so this cut is what keeps the line
    // within columns.
    if (text.size() > columns) text.resize(columns);
    return text;
}
