/*
 * Sets the application's name and icon and stops exceptions from event handlers before they reach
 * Qt's event loop, which is not built to carry them; the event then counts as not handled.
 */
#include "wizard/qt/WizardApplication.h"

#include <QtGui/QIcon>

#include "wizard/qt/FailureReport.h"

TWizardApplication::TWizardApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("kavrin-upgrade"));
    setDesktopFileName(QStringLiteral("kavrin-upgrade"));
    setWindowIcon(QIcon(QStringLiteral(":/art/kavrin-upgrade.png")));
}

bool TWizardApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowUnexpectedFailure();
        return false;
    }
}
