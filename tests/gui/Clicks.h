// Clicks as a user makes them.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

// On the box's square: a check box reacts to its square and its text, not to the empty rest of
// its width.
inline void ClickCheckBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}
