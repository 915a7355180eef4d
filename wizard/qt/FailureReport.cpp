#include "wizard/qt/FailureReport.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

const char* const UnexpectedFailureTitle = "KAVRIN Firmware Upgrade";
const char* const UnexpectedFailureText = "An unexpected error occurred. The operation was stopped.";

void ShowUnexpectedFailure() {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromLatin1(UnexpectedFailureTitle),
                          QString::fromLatin1(UnexpectedFailureText));
}
