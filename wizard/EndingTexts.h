// The words the wizard uses at the endings of a run, shared by every windowed front end: the
// failure line of the current-action box, the account of a boot-mode attempt that ended, the causes
// of port failures with their fixes, and the questions asked mid-run, which say what the receiver
// is left with.
#pragma once

#include <string>

#include "upgrade/UpgradeResult.h"

// Where an upgrade stands, for the questions asked while it runs.
enum class TRunPhase {
    NothingFlashed,   // no flash command went out: the receiver keeps its present firmware
    FlashWritten,     // the flash command went out and the flash was not verified
    FirmwareFlashed,  // the new firmware was verified; the receiver waits in its bootloader
    FinalWait,        // the restart was sent: the receiver erases, restarts and reconfigures
};

// The Cancel question during a run: its first sentence is always "Are you sure you want to cancel?".
std::string CancelQuestionText(TRunPhase phase);
// The Quit question when the window is closed during a run.
std::string QuitDuringRunQuestionText(TRunPhase phase);

// Asked when a receiver in its bootloader can be given back its present firmware.
inline constexpr const char* HandBackTitle = "Restart";
inline constexpr const char* HandBackText = "Restart the receiver with its present firmware?";

// A port that did not open: the cause, then the fix ("Error opening port /dev/ttyS0: permission
// denied. Join the 'dialout' group...").
std::string PortNotOpenedText(const TFailure& failure);
// A port that failed while in use: what it was doing, the cause, and what to do.
std::string PortFailedText(const TFailure& failure);
// The activity log's line of the reason a run failed, in the system's own words.
std::string FailureReasonText(const TFailure& failure);
// The current-action box's line after a failure: "FAILED: " and the reason, ending in a line feed.
std::string FailedActionLine(const TFailure& failure);
// Page 3 after a boot-mode attempt that ended without boot mode: what the line carried and what to
// check.
std::string BootModeEndedText(const TFailure& failure);

// "This session is recorded in PATH": where the support transcript is, for a call to a support desk.
std::string RecordedInText(const std::string& path);
