/*
 * Handles the events already pending and returns without waiting for more.
 */
#include "wizard/qt/QtHostServices.h"

#include <QtCore/QCoreApplication>

void TQtHostServices::RunPendingMessages() { QCoreApplication::processEvents(); }
