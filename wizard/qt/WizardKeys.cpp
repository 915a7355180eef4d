#include "wizard/qt/WizardKeys.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>

TWizardKeys::TWizardKeys(QWidget& window, const std::vector<QWidget*>& pages, QPushButton& next, QPushButton& cancel)
    : QObject(&window), FWindow(window), FPages(pages), FNext(next), FCancel(cancel) {
    FWindow.installEventFilter(this);
    for (QWidget* page : FPages) page->installEventFilter(this);
    FNext.installEventFilter(this);
}

bool TWizardKeys::eventFilter(QObject* watched, QEvent* event) {
    // Keys reach the window itself only when the component with the focus did not take them: an
    // editable text takes Enter as a new line, the port box's open list takes Escape.
    if (watched == &FWindow && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        return plain && PressFor(key->key());
    }
    if (event->type() == QEvent::Show) {
        const auto page = std::find(FPages.begin(), FPages.end(), watched);
        if (page != FPages.end()) {
            FPageFocus.PageShown(static_cast<int>(page - FPages.begin()) + 1);
            // The page's buttons are set after it shows, and a working page runs its loop before
            // the click that showed it returns: the focus is placed once the events of the moment
            // have run.
            QTimer::singleShot(0, this, [this] { PlaceFocus(); });
        }
    }
    if (watched == &FNext && event->type() == QEvent::EnabledChange && FNext.isEnabled()) PlaceFocus();
    return false;
}

bool TWizardKeys::PressFor(int key) {
    if (key == Qt::Key_Escape) {
        if (FCancel.isEnabled()) FCancel.click();
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto* focused = qobject_cast<QPushButton*>(FWindow.focusWidget());
    QPushButton* pressed = focused != nullptr ? focused : &FNext;
    if (pressed->isEnabled() && pressed->isVisible()) pressed->click();
    return true;
}

void TWizardKeys::PlaceFocus() {
    FPageFocus.Place(
        PageShowing(),
        [this](int page) {
            QWidget* first = FirstControl(*FPages[static_cast<size_t>(page - 1)]);
            if (first != nullptr) first->setFocus(Qt::OtherFocusReason);
            return first != nullptr;
        },
        [this] {
            if (FNext.isEnabled()) FNext.setFocus(Qt::OtherFocusReason);
            return FNext.isEnabled();
        });
}

int TWizardKeys::PageShowing() const {
    for (size_t index = 0; index < FPages.size(); ++index)
        if (FPages[index]->isVisible()) return static_cast<int>(index) + 1;
    return 0;
}

// A control is what the user sets; the texts a page shows (read-only boxes) are none.
QWidget* TWizardKeys::FirstControl(const QWidget& page) const {
    for (QWidget* widget = FWindow.nextInFocusChain(); widget != &FWindow; widget = widget->nextInFocusChain()) {
        if (!page.isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled()) continue;
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        const auto* text = qobject_cast<const QPlainTextEdit*>(widget);
        if (text != nullptr && text->isReadOnly()) continue;
        return widget;
    }
    return nullptr;
}
