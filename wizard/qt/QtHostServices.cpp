#include "wizard/qt/QtHostServices.h"

#include <QtCore/QCoreApplication>

int32_t TQtHostServices::ClockMs() { return SystemHostServices().ClockMs(); }

void TQtHostServices::Sleep(uint32_t milliseconds) { SystemHostServices().Sleep(milliseconds); }

void TQtHostServices::ProcessMessages() {
    QCoreApplication::processEvents();
    if (FStopRequested) throw EWindowClosed();
}
