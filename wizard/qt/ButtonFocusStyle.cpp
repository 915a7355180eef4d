/*
 * Lets the base style draw each control, then adds the focus frame on top of a push button's.
 */
#include "wizard/qt/ButtonFocusStyle.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOption>

namespace {
constexpr int FrameInset = 3;  // pixels between the button's edge and the focus frame
}

TButtonFocusStyle::TButtonFocusStyle(QWidget& window, std::initializer_list<QPushButton*> buttons) {
    // setStyle takes no ownership, so the window as parent deletes the style.
    setParent(&window);
    for (QPushButton* button : buttons) button->setStyle(this);
}

void TButtonFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
    painter->save();
    QPen dotted(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine);
    painter->setPen(dotted);
    painter->setBrush(Qt::NoBrush);
    // drawRect's outline reaches one pixel past the width, hence the extra 1: a 75-pixel button
    // gets columns 3 to 71, leaving 3 free on both sides.
    painter->drawRect(option->rect.adjusted(FrameInset, FrameInset, -FrameInset - 1, -FrameInset - 1));
    painter->restore();
}
