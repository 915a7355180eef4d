// The wizard from the keyboard, as users of any wizard expect it. Enter presses the push button
// that has the focus, otherwise Next (the default button) when it is enabled; Escape presses
// Cancel when it is enabled. When a page shows, the focus goes to its first control in keyboard
// order (the port box, the first action); a page without one gives it to Next, at once or as
// soon as Next is enabled (boot mode established, the upgrade done).
#pragma once

#include <QtCore/QObject>
#include <vector>

#include "wizard/PageFocus.h"

class QPushButton;
class QWidget;

class TWizardKeys final : public QObject {
public:
    TWizardKeys(QWidget& window, const std::vector<QWidget*>& pages, QPushButton& next, QPushButton& cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool PressFor(int key);
    void PlaceFocus();
    int PageShowing() const;
    QWidget* FirstControl(const QWidget& page) const;

    QWidget& FWindow;
    std::vector<QWidget*> FPages;
    QPushButton& FNext;
    QPushButton& FCancel;
    TPageFocus FPageFocus;
};
