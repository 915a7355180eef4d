// The upgrade of one port from the command line: the upgrade sequence run with the job, its events
// told on the outputs, a request to stop taken up from the cancel source. Reports the result to
// the outputs and returns the exit status. The port is closed at the end without a log line.
#pragma once

#include "cli/CancelSource.h"
#include "cli/TerminalEvents.h"
#include "cli/output/RunOutput.h"
#include "upgrade/UpgradeJob.h"
#include "upgrade/UpgradeResult.h"
#include "upgrade/UpgradeSequence.h"

class TPortUpgrade {
public:
    TPortUpgrade(TRunOutputs& output, TCancelSource& cancel);

    // Runs the job to its end and tells its result; returns the exit status.
    int Run(const TUpgradeJob& job);

    // The sequence of the run under way, or of the last one, for reading.
    const TUpgradeSequence& Sequence() const { return FSequence; }

private:
    void TakeUpMessages();

    TRunOutputs& FOutput;
    TCancelSource& FCancel;
    TTerminalEvents FEvents;
    TUpgradeSequence FSequence;
    bool FCancelTaken = false;
};

// One TPortUpgrade's run.
int RunUpgrade(const TUpgradeJob& job, TRunOutputs& output, TCancelSource& cancel);

// The exit status that a result of the sequence ends the program with.
int ExitStatusOf(const TUpgradeResult& result);
