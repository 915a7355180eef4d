/*
 * Composes the sentence that closes a session from its exit status, the recorded facts and the
 * failure reason. ResultLine decides by exit status first: success and cancellation have their own
 * branches, and every other status is reported as a failure. Cancellations and failures borrow
 * ReceiverState's account of how far the run got, except when a cancel comes after the restart or
 * during a flash.
 */
#include "cli/RunOutcome.h"

#include <vector>

#include "cli/ExitStatus.h"
#include "upgrade/FlashAdvice.h"

namespace {

// With only the first and last facts set this gives "firmware flashed, receiver restarted"; with
// none set it is empty.
std::string DoneList(const TSessionEnd& facts) {
    std::vector<std::string> done;
    if (facts.FirmwareFlashed) done.push_back("firmware flashed");
    if (facts.SettingsReset) done.push_back("settings reset");
    if (facts.Restarted) done.push_back("receiver restarted");
    std::string text;
    for (const std::string& part : done) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// The reason as a sentence: a full stop unless it ends in one of its own.
std::string Sentence(const std::string& reason) {
    // Calling back() on an empty string is undefined, so that case leaves first.
    if (reason.empty()) return "";
    const char last = reason.back();
    return reason + (last == '.' || last == '!' || last == '?' ? "" : ".");
}

// A receiver handed back after a run that wrote nothing to its flash.
const char HandedBackText[] = "Nothing was written to its flash: the receiver was restarted with its present firmware.";

// Where the receiver stands after a run that did not complete.
std::string ReceiverState(int exitStatus, const TSessionEnd& facts) {
    // The order matters: past this block, every later test can take boot mode as established.
    if (!facts.BootEstablished) {
        if (!facts.PortOpened) return "Nothing was sent to the receiver.";
        return "Boot mode was not established; nothing was uploaded.";
    }
    if (facts.HandedBack)
        return std::string(HandedBackText) + (exitStatus == ExitCancelled ? "" : " Run the upgrade again.");
    if (facts.Restarted) return "The receiver restarted with what it had been sent.";
    std::string state;
    if (facts.FirmwareFlashed)
        state = "The new firmware is flashed but the settings were not reset. ";
    else if (facts.FlashCommandSent)
        state = "The flash did not complete. ";
    // A port failure decides the advice ahead of the flash state, but the prefix built above still
    // tells how far the flash got.
    if (exitStatus == ExitPortError)
        return state + "The receiver was in its bootloader when the port failed; reconnect and run the upgrade again.";
    if (facts.FirmwareFlashed)
        return state + "The receiver is still in its bootloader; run the upgrade again with --no-firmware.";
    return state + "The receiver is still in its bootloader; run the upgrade again.";
}

}  // namespace

std::string ResultLine(int exitStatus, const TSessionEnd& facts, const std::string& reason) {
    // Only --restart succeeds by handing the receiver back.
    if (exitStatus == ExitSuccess && facts.HandedBack)
        return "Restart complete: the receiver runs its present firmware";
    if (exitStatus == ExitSuccess) return "Upgrade complete: " + DoneList(facts);
    if (exitStatus == ExitCancelled) {
        if (facts.HandedBack) return "CANCELLED. " + ReceiverState(exitStatus, facts);
        if (facts.Restarted) return "CANCELLED after the upgrade was complete: " + DoneList(facts);
        // FlashMayGoOnText stands in here for ReceiverState, which could otherwise say that the
        // flash did not complete.
        if (facts.FlashCommandSent && !facts.FirmwareFlashed) return "CANCELLED. " + FlashMayGoOnText();
        return "CANCELLED. " + ReceiverState(exitStatus, facts);
    }
    return "FAILED: " + Sentence(reason) + " " + ReceiverState(exitStatus, facts);
}
