// The upgrade of one port from the command line: the upgrade sequence run with the job, its events
// told on the outputs, a request to stop taken up from the cancel source. Reports the result to
// the outputs and returns the exit status. The port is closed at the end without a log line.
//
// A run that ends with the receiver in its bootloader and nothing written to its flash (a cancel,
// also a second one, or a failure before the flash command) hands it back to its station: "S",
// so that it runs its present firmware again, unless the receiver is to be left in its bootloader.
// The line is then listened to as after an upgrade's restart, unless the user asked to stop at once.
#pragma once

#include "cli/CancelSource.h"
#include "cli/TerminalEvents.h"
#include "cli/output/RunOutput.h"
#include "upgrade/UpgradeJob.h"
#include "upgrade/UpgradeResult.h"
#include "upgrade/UpgradeSequence.h"

class TPortUpgrade {
public:
    TPortUpgrade(TRunOutputs& output, TCancelSource& cancel, bool leaveInBootloader = false);

    // Runs the job to its end and tells its result; returns the exit status.
    int Run(const TUpgradeJob& job);
    // Brings the receiver on the port back into service with its present firmware (boot-mode
    // entry, then "S"); tells the result and returns the exit status as an upgrade does.
    int Restart(const std::string& portText, int retries);

    // The sequence of the run under way, or of the last one, for reading.
    const TUpgradeSequence& Sequence() const { return FSequence; }

private:
    class TMessagesTakenUp {
    public:
        explicit TMessagesTakenUp(TPortUpgrade& upgrade);
        ~TMessagesTakenUp();
        TMessagesTakenUp(const TMessagesTakenUp&) = delete;
        TMessagesTakenUp& operator=(const TMessagesTakenUp&) = delete;

    private:
        TCancelSource& FCancel;
    };

    void TakeUpMessages();
    int Finish(TUpgradeResult result, const char* restartedBecause);
    bool HandBack();

    TRunOutputs& FOutput;
    TCancelSource& FCancel;
    TTerminalEvents FEvents;
    TUpgradeSequence FSequence;
    bool FLeaveInBootloader;
    bool FCancelTaken = false;
};

// One TPortUpgrade's run.
int RunUpgrade(const TUpgradeJob& job, TRunOutputs& output, TCancelSource& cancel, bool leaveInBootloader = false);

// The exit status that a result of the sequence ends the program with.
int ExitStatusOf(const TUpgradeResult& result);
