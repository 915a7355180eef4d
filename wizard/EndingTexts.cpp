/*
 * Turns a run's phase or its TFailure into the sentences a front end shows. The two mid-run
 * questions share one sentence on what the receiver is left with, and the failure line, the
 * activity log and the boot-mode account share the two port texts, so the same cause reads alike
 * in each. The functions keep no state. The causes and hints for system errors come from the
 * Comport helpers.
 */
#include "wizard/EndingTexts.h"

#include "Comport/CommErrorHint.h"
#include "Comport/CommErrorText.h"
#include "procedures/LineHeard.h"
#include "upgrade/FlashAdvice.h"

namespace {

// Gives the middle of both questions, so each caller adds its own opening and closing words around
// it with spaces.
std::string WhatTheReceiverIsLeftWith(TRunPhase phase) {
    switch (phase) {
        case TRunPhase::NothingFlashed:
            return "Nothing has been written to the receiver's flash; it keeps its present firmware.";
        case TRunPhase::FlashWritten: return "The flash may be incomplete. " + FlashMayGoOnText();
        case TRunPhase::FirmwareFlashed:
            return "The new firmware is flashed; the receiver stays in its bootloader until it is restarted.";
        case TRunPhase::FinalWait:
            return "The restart was sent: the receiver is erasing, restarting and reconfiguring by itself.";
    }
    // Reached only by a value outside the enum; the question is then asked without this sentence.
    return {};
}

// The text must come without its final full stop, which is added here: "permission denied" becomes
// "permission denied." without a hint and "permission denied. " plus the hint with one.
std::string WithHint(std::string text, uint32_t systemError) {
    const std::string hint = CommErrorHint(systemError);
    return hint.empty() ? text + "." : text + ". " + hint;
}

}  // namespace

std::string CancelQuestionText(TRunPhase phase) {
    return "Are you sure you want to cancel? " + WhatTheReceiverIsLeftWith(phase);
}

std::string QuitDuringRunQuestionText(TRunPhase phase) {
    return "An upgrade is running. " + WhatTheReceiverIsLeftWith(phase) + " Quit anyway?";
}

std::string PortNotOpenedText(const TFailure& failure) {
    return WithHint("Error opening port " + failure.PortPath + ": " + CommErrorText(failure.SystemError),
                    failure.SystemError);
}

std::string PortFailedText(const TFailure& failure) {
    std::string text = "Port " + failure.PortPath + " failed while " + CommOperationText(failure.PortErrorCode) + ": " +
                       CommErrorText(failure.SystemError) + ".";
    // Tested before the hint is looked up, so a line that went away gets the advice to reconnect
    // and no general hint.
    if (CommLineWentAway(failure.SystemError)) return text + " Reconnect the receiver and run the upgrade again.";
    const std::string hint = CommErrorHint(failure.SystemError);
    return hint.empty() ? text : text + " " + hint;
}

std::string FailureReasonText(const TFailure& failure) {
    switch (failure.Reason) {
        case TFailureReason::PortNotOpened: return PortNotOpenedText(failure);
        case TFailureReason::PortFailed: return PortFailedText(failure);
        // The other reasons bring their own words in failure.Text.
        default: return failure.Text;
    }
}

std::string FailedActionLine(const TFailure& failure) {
    std::string line = "FAILED: " + FailureReasonText(failure);
    // The separator supplies the full stop after the reason.
    if (failure.Reason == TFailureReason::FlashFailed) line += ". " + FlashMayGoOnText();
    return line + "\n";
}

std::string BootModeEndedText(const TFailure& failure) {
    switch (failure.Reason) {
        // Only this case reports what the line carried; the words are built here and failure.Text
        // is not used.
        case TFailureReason::NoGreeting:
            return "The attempt to enter boot mode ended: the bootloader did not answer. The line carried " +
                   DescribeLineHeard(failure.LineHeard) + ".";
        case TFailureReason::PortNotOpened: return PortNotOpenedText(failure);
        case TFailureReason::PortFailed: return "The attempt to enter boot mode ended. " + PortFailedText(failure);
        default: return failure.Text;
    }
}

std::string RecordedInText(const std::string& path) { return "This session is recorded in " + path; }
