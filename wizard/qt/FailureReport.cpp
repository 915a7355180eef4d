/*
 * Shows a modal box over the active window and returns once it is dismissed.
 */
#include "wizard/qt/FailureReport.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

void ShowUnexpectedFailure() {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromLatin1(UnexpectedFailureTitle),
                          QString::fromLatin1(UnexpectedFailureText));
}
