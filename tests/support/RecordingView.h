// A window stand-in for the page logic: remembers what the wizard showed and answers questions as
// the test tells it to.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wizard/WizardView.h"

// Setters overwrite the field that stands for their control, so a field holds the latest value,
// while the lists keep growing for as long as the object lives. A test that cares about later
// entries clears a list itself or takes a new view. The fields are public so that a test can also
// put a control into a state the wizard did not choose.
class TRecordingView : public TWizardView {
public:
    std::string Port = "COM3";
    std::string Label1 = "Label1";
    bool Memo4 = true, Memo5 = true, Memo6 = true;
    // A panel that has no entry was never set by the wizard. Looking it up with operator[] would
    // add it as hidden, so use find or count where the difference matters.
    std::map<int, bool> PanelVisible;
    // Left first, then top, in the order MovePanel receives them.
    std::map<int, std::pair<int, int>> PanelPlace;
    std::map<int, bool> ButtonEnabled;
    std::map<int, std::string> ButtonCaption = {{1, "Back"}, {2, "Next"}, {3, "Cancel"}};
    std::map<int, bool> Checked = {{1, false}, {2, true}, {3, true}};
    std::string ActionText;
    int Progress = 0;
    std::string PercentLabel = "0%";
    std::vector<int> ProgressHistory;
    int WindowHeight = 428;
    bool LogVisible = false;
    std::vector<std::string> Questions;                 // "title: text" of every question asked
    // Gets the question's text without its title, so two questions with the same text can be told
    // apart only through Questions.
    std::function<bool(const std::string&)> AnswerYes;  // null: answers No
    std::vector<bool> YesWasDefault;                    // of every question asked
    std::string BootEnding;                             // Memo5's text in place of the advice
    int CloseRequests = 0;
    std::string ReleaseNotes;
    // Memo5 starts out shown, so the count stays 0 until the wizard has hidden it and shows it
    // again.
    int Memo5Shown = 0;  // times the advice went from hidden to shown
    // The run events, in order: "begin firmware", "end firmware done", "session cancelled", ...
    std::vector<std::string> Events;
    std::vector<TAfterRestart> AfterRestarts;  // every AfterRestartHeard, in order
    std::vector<TRunBegin> Begins;
    std::vector<TRunProgress> Progresses;
    std::vector<TBootPolling> Polls;
    std::vector<TUpgradeAction> Actions;
    std::vector<TBootModeEnd> BootEnds;
    std::vector<TRunEnd> Ends;
    std::vector<TSessionEnd> Sessions;

    std::string PortText() override { return Port; }
    void SetLabel1Caption(const std::string& caption) override { Label1 = caption; }
    void SetMemo4Visible(bool visible) override { Memo4 = visible; }
    void SetMemo5Visible(bool visible) override {
        // Memo5 must still hold the old state here: after the assignment the test for hidden could
        // never be true. Showing it twice in a row counts once.
        if (visible && !Memo5) ++Memo5Shown;
        Memo5 = visible;
    }
    void SetMemo6Visible(bool visible) override { Memo6 = visible; }
    void SetPanelVisible(int panel, bool visible) override { PanelVisible[panel] = visible; }
    void MovePanel(int panel, int left, int top) override { PanelPlace[panel] = {left, top}; }
    void SetButtonEnabled(int button, bool enabled) override { ButtonEnabled[button] = enabled; }
    void SetButtonCaption(int button, const std::string& caption) override { ButtonCaption[button] = caption; }
    // A box number without a preset is added as unchecked and reported so.
    bool CheckBoxChecked(int box) override { return Checked[box]; }
    void ClearActionBox() override { ActionText.clear(); }
    void AppendActionText(const std::string& text) override { ActionText += text; }
    void SetProgress(int percent) override {
        Progress = percent;
        ProgressHistory.push_back(percent);
    }
    void SetPercentLabel(const std::string& text) override { PercentLabel = text; }
    void SetWindowHeight(int height) override { WindowHeight = height; }
    void SetLogVisible(bool visible) override { LogVisible = visible; }
    bool AskYesNo(const std::string& text, const std::string& title, bool yesIsDefault) override {
        // The question is stored before it is answered, so an AnswerYes hook that looks at the
        // lists finds its own question at the end.
        Questions.push_back(title + ": " + text);
        YesWasDefault.push_back(yesIsDefault);
        // The hook alone decides; yesIsDefault is recorded but has no influence on the answer.
        return AnswerYes ? AnswerYes(text) : false;
    }
    void ShowBootModeEnding(const std::string& text) override {
        BootEnding = text;
        // An empty text hides the memo. This way of showing it bypasses SetMemo5Visible and leaves
        // Memo5Shown as it was.
        Memo5 = !text.empty();
    }
    void CloseMainWindow() override { ++CloseRequests; }
    void ShowReleaseNotes(const TResourceBlock& notes) override {
        // Copied by length, so the block needs no terminator and NUL bytes inside it are kept.
        ReleaseNotes.assign(reinterpret_cast<const char*>(notes.Data), static_cast<size_t>(notes.Size));
    }

    void RunBegan(const TRunBegin& begin) override {
        Events.push_back(std::string("begin ") + RunName(begin.Run));
        Begins.push_back(begin);
    }
    void ProgressMade(const TRunProgress& progress) override { Progresses.push_back(progress); }
    void BootPolled(const TBootPolling& polling) override { Polls.push_back(polling); }
    std::function<void(const TReplyAwaited&)> ReplyAwaitedHook;
    void ReplyAwaited(const TReplyAwaited& awaited) override {
        // Waits for a reply are not recorded; a test that wants to act during one sets the hook.
        if (ReplyAwaitedHook) ReplyAwaitedHook(awaited);
    }
    void ActionBegan(TUpgradeAction action) override { Actions.push_back(action); }
    void BootModeEnded(const TBootModeEnd& end) override { BootEnds.push_back(end); }
    void RunEnded(const TRunEnd& end) override {
        // RunEnded uses the same run name as RunBegan, so "begin firmware" pairs with "end
        // firmware done".
        Events.push_back(std::string("end ") + RunName(end.Run) + " " + OutcomeName(end.Outcome));
        Ends.push_back(end);
    }
    void AfterRestartHeard(const TAfterRestart& heard) override { AfterRestarts.push_back(heard); }
    void SessionEnded(const TSessionEnd& end) override {
        Events.push_back(std::string("session ") + OutcomeName(end.Outcome));
        Sessions.push_back(end);
    }

    // Without a default label a compiler can warn when an enumerator has no case; the "?" after
    // the switch catches a value outside them.
    static const char* RunName(TUpgradeRun run) {
        switch (run) {
            case TUpgradeRun::BootMode: return "boot-mode";
            case TUpgradeRun::Firmware: return "firmware";
            case TUpgradeRun::SettingsReset: return "settings-reset";
            case TUpgradeRun::FinalWait: return "final-wait";
        }
        return "?";
    }
    static const char* OutcomeName(TRunOutcome outcome) {
        switch (outcome) {
            case TRunOutcome::Done: return "done";
            case TRunOutcome::Failed: return "failed";
            case TRunOutcome::Cancelled: return "cancelled";
        }
        return "?";
    }
};
