// The wizard's application object: the program's name and icon, the fonts the windows were laid
// out for, and the last line of defence for failures escaping an event handler.
#pragma once

#include <QtWidgets/QApplication>

class TWizardApplication final : public QApplication {
public:
    TWizardApplication(int& argc, char** argv);

    // Delivers the event; a failure escaping its handler is shown in the standard error box, and
    // the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};
