// Keys as a user types them: to the component that has the window's focus, which is the one the
// window system sends them to while the window is active.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>

// The designer name of the component with the window's focus; the port box for its text field.
inline QString FocusedName(QWidget& window) {
    QWidget* focus = window.focusWidget();
    if (focus == nullptr) return QString();
    if (auto* box = qobject_cast<QComboBox*>(focus->parentWidget())) return box->objectName();
    return focus->objectName();
}

inline void Press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = window.focusWidget();
    QVERIFY2(focus != nullptr, "no component has the focus");
    QTest::keyClick(focus, key, modifiers);
}

// The names Tab visits from the focus on, one press each.
inline QStringList TabStops(QWidget& window, int presses) {
    QStringList visited;
    for (int press = 0; press < presses; ++press) {
        Press(window, Qt::Key_Tab);
        visited << FocusedName(window);
    }
    return visited;
}
