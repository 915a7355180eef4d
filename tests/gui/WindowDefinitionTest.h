/*
 * Declares the Qt Test slots that check both window definitions, run in this order.
 */
#pragma once

#include <QtCore/QObject>

class TWindowDefinitionTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowComponents();
    void sharedNoticesMatchTheDefinition();
    void mainWindowSettings();
    void keyboardOrder();
    void statusBarPanels();
    void secondWindow();
};
