#include "wizard/CloseDuringRun.h"

#include "procedures/UpgradeState.h"

const char* const QuitDuringRunTitle = "Quit";
const char* const QuitDuringRunText =
    "An upgrade is running. If you quit now the receiver stays in its bootloader; run the upgrade again to "
    "finish it. Quit anyway?";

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
