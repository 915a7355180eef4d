#pragma once

#include <QtCore/QObject>
#include <memory>

#include "wizard/qt/QtHostServices.h"
#include "wizard/qt/Unit1.h"

// The real main window without a receiver: its state at start, how it shows texts, and how it
// handles the log switch, the port box, quitting and failures of its handlers.
class TMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsOnPageOneCentred();
    void everyTextFitsItsBox();
    void releaseNotesShownExactly();
    void appendKeepsBytesAndScrollsToEnd();
    void reportsReachLogAndStatusLine();
    void detailedLogSwitchResizes();
    void portTextDecidesNextOnPageTwo();
    void portBoxTooltipsTellWhatTheSystemKnows();
    void cancelAsksToQuit();
    void keysInTheActivityLog();
    void enterAndEscapeByFocus_data();
    void enterAndEscapeByFocus();
    void focusShowsOnEveryButton();
    void failureEscapingAHandlerIsReported();
    void secondWindowStaysHidden();

private:
    TQtHostServices FHost;
    std::unique_ptr<TForm1> FForm;
    // The window's upgrade sequence: a fresh one with every window.
    const TUpgradeSequence& Sequence() { return FForm->Pages().Sequence(); }
    bool Busy() { return FForm->Pages().Busy(); }
};
