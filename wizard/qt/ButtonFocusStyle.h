// The wizard's push buttons show where the keyboard focus is with a dotted frame inside them, as
// push buttons of the original toolkit do. The window's style otherwise marks the default button
// (Next) and a focused button alike, so a focus on Next would show nowhere.
#pragma once

#include <QtWidgets/QProxyStyle>
#include <initializer_list>

class QPushButton;
class QWidget;

class TButtonFocusStyle final : public QProxyStyle {
public:
    // Draws these buttons; owned by the window, which outlives them.
    TButtonFocusStyle(QWidget& window, std::initializer_list<QPushButton*> buttons);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
