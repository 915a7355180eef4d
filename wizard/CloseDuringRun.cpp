#include "wizard/CloseDuringRun.h"

bool TCloseDuringRun::MayClose(const TAsk& ask) {
    if (!FSession.Busy) return true;
    if (!ask(QuitDuringRunText, QuitDuringRunTitle)) return false;
    EndRunningLoop();
    return true;
}

void TCloseDuringRun::WindowGone() {
    if (FSession.Busy) EndRunningLoop();
}

void TCloseDuringRun::EndRunningLoop() {
    FEndedRun = true;
    FHost.StopRunningLoop();
}
