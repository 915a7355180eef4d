/*
 * Lets an idle window close at once, asks first during a run, and stops the host's loop on a yes
 * or when the window has gone.
 */
#include "wizard/CloseDuringRun.h"

bool TCloseDuringRun::MayClose(const TAsk& ask) {
    if (!FBusy()) return true;
    if (!ask(FQuestion ? FQuestion() : std::string(QuitDuringRunText), QuitDuringRunTitle)) return false;
    EndRunningLoop();
    return true;
}

void TCloseDuringRun::WindowGone() {
    FWentAway = true;
    if (FBusy()) EndRunningLoop();
}

void TCloseDuringRun::EndRunningLoop() {
    FEndedRun = true;
    FHost.StopRunningLoop();
}
