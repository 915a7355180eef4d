// What closing the main window (its title bar, Alt+F4, the window manager) does while a procedure
// loop runs: it asks first, because the receiver is then left in its bootloader with part of an
// image. Without a running loop the window closes as it always did. Every windowed front end asks
// these same words and keeps this one decision.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "wizard/WindowHostServices.h"

inline constexpr const char* QuitDuringRunTitle = "Quit";
inline constexpr const char* QuitDuringRunText =
    "An upgrade is running. If you quit now the receiver stays in its bootloader; run the upgrade again to "
    "finish it. Quit anyway?";

// The program's exit status after its window was closed while a run went on: not 0, since the
// upgrade did not finish. The command line ends a run stopped by its user with the same status.
constexpr int ExitClosedDuringRun = 3;

class TCloseDuringRun {
public:
    // A modal question with Yes and No; true only for Yes.
    using TAsk = std::function<bool(const std::string& text, const std::string& title)>;

    // busy: whether a procedure loop runs (the page logic's Busy).
    TCloseDuringRun(TWindowHostServices& host, std::function<bool()> busy) : FHost(host), FBusy(std::move(busy)) {}

    // The words of the question, when they depend on where the run stands (the page logic's phase);
    // unset, QuitDuringRunText. The answer No is the default.
    void SetQuestion(std::function<std::string()> question) { FQuestion = std::move(question); }

    // The window is asked to close. True when it may close: no loop runs, or the user chose to end
    // the running one (which then ends at its next message run). False: the user chose No, and
    // everything goes on as if nothing had happened.
    bool MayClose(const TAsk& ask);

    // The window went away without being asked (destroyed from outside): a running loop must end.
    void WindowGone();

    // Whether the window went away without being asked: nobody is there to answer a question.
    bool WindowWentAway() const { return FWentAway; }

    // 0, or ExitClosedDuringRun once a running loop was ended by closing the window.
    int ExitStatus() const { return FEndedRun ? ExitClosedDuringRun : 0; }

private:
    void EndRunningLoop();

    TWindowHostServices& FHost;
    std::function<bool()> FBusy;
    std::function<std::string()> FQuestion;
    bool FEndedRun = false;
    bool FWentAway = false;
};
