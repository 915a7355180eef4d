#include "wizard/CloseDuringRun.h"

#include "procedures/UpgradeState.h"

bool TCloseDuringRun::MayClose(const TAsk& ask) {
    if (!Busy) return true;
    if (!ask(QuitDuringRunText, QuitDuringRunTitle)) return false;
    EndRunningLoop();
    return true;
}

void TCloseDuringRun::WindowGone() {
    if (Busy) EndRunningLoop();
}

void TCloseDuringRun::EndRunningLoop() {
    FEndedRun = true;
    FHost.StopRunningLoop();
}
