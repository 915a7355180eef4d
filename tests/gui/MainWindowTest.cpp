#include "MainWindowTest.h"

#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionButton>
#include <stdexcept>

#include "Clicks.h"
#include "Comport/PortList.h"
#include "Keys.h"
#include "ModalAnswerer.h"
#include "TestHosts.h"
#include "host/Reporting.h"
#include "tests/pty_comm/PtyPair.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/qt/AppendRichText.h"
#include "wizard/qt/FailureReport.h"
#include "wizard/qt/Unit1.h"
#include "wizard/qt/Unit2.h"

namespace {

// Counts the times a window was about to be shown.
class TShowCounter : public QObject {
public:
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) ++Shown;
        return QObject::eventFilter(watched, event);
    }
};

QString ActivityLog() { return WholeText(*Form1->RichEdit1); }

// The memo's text stands in its box without further wrapping and without its last line cut off.
QString MemoProblem(QPlainTextEdit& memo) {
    const QTextDocument& document = *memo.document();
    QTextBlock lastFilled;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int lines = block.layout()->lineCount();
        if (lines == 0 && !block.text().isEmpty()) return "not laid out";
        if (lines > 1) return "line " + QString::number(block.blockNumber() + 1) + " wraps";
        if (!block.text().trimmed().isEmpty()) lastFilled = block;
    }
    QTextCursor cursor(lastFilled);
    cursor.movePosition(QTextCursor::EndOfBlock);
    if (memo.cursorRect(cursor).bottom() > memo.viewport()->height()) return "last line cut off";
    return QString();
}

bool CheckBoxTextFits(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    const QRect text = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return text.left() + box.fontMetrics().horizontalAdvance(box.text()) <= box.width();
}

}  // namespace

void TMainWindowTest::init() {
    SetHostServices(&FHost);
    FForm = std::make_unique<TForm1>(FHost);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TMainWindowTest::cleanup() {
    FForm.reset();
    SetHostServices(nullptr);
}

void TMainWindowTest::startsOnPageOneCentred() {
    QCOMPARE(Form1, FForm.get());
    QVERIFY(FForm->Panel1->isVisible());
    for (QFrame* panel : {FForm->Panel1, FForm->Panel2, FForm->Panel3, FForm->Panel4, FForm->Panel5}) {
        QCOMPARE(panel->pos(), QPoint(152, 40));
        QCOMPARE(panel->isVisible(), panel == FForm->Panel1);
    }
    QVERIFY(!FForm->Button1->isEnabled());
    QVERIFY(FForm->Button2->isEnabled());
    QVERIFY(FForm->Button3->isEnabled());
    QVERIFY(!FForm->CheckBox1->isChecked());
    QVERIFY(!FForm->GroupBox3->isVisible());
    QVERIFY(FForm->ComboBox2->currentText().isEmpty());
    QCOMPARE(FForm->size(), QSize(491, 390));
    QCOMPARE(FForm->StatusBar1->geometry(), QRect(0, 371, 491, 19));
    QCOMPARE(FForm->StatusBar1Panel0->text(), QString("KAVRIN Firmware Upgrade Tool"));
    QCOMPARE(FForm->StatusBar1Panel0->width(), 200);
    QVERIFY(FForm->StatusBar1Panel1->text().isEmpty());
    const QPoint offCentre = FForm->geometry().center() - FForm->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 4, "not centred on the screen");  // a frame's width of slack
}

// The windows were laid out for the Windows dialog face; whatever face stands in for it here must
// leave every memo line, label and check box text whole.
void TMainWindowTest::everyTextFitsItsBox() {
    for (int page = 1; page <= 5; ++page) {
        for (int panel = 1; panel <= 5; ++panel) FForm->SetPanelVisible(panel, panel == page);
        QCoreApplication::processEvents();
        FForm->grab();  // lays the visible texts out
        for (QPlainTextEdit* memo : FForm->centralwidget->findChildren<QPlainTextEdit*>()) {
            if (!memo->isVisible() || !memo->objectName().startsWith("Memo")) continue;
            const QString problem = MemoProblem(*memo);
            QVERIFY2(problem.isEmpty(), qPrintable(memo->objectName() + ": " + problem));
        }
        for (QLabel* label : FForm->centralwidget->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(label->objectName()));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
        }
        for (QCheckBox* box : FForm->findChildren<QCheckBox*>()) {
            if (box->isVisible()) QVERIFY2(CheckBoxTextFits(*box), qPrintable(box->objectName()));
        }
    }
}

// The notes appear as stored: CR LF as line breaks, every byte one character, nothing added or
// lost at the end although the block has no terminating NUL.
void TMainWindowTest::releaseNotesShownExactly() {
    const char stored[] = "KAVRIN FIRMWARE 2.25\r\n\r\n- notch filters\xA0\xE9\r\nlast line, no end";
    FForm->ShowReleaseNotes({reinterpret_cast<const uint8_t*>(stored), static_cast<int32_t>(sizeof stored - 1)});
    QCOMPARE(WholeText(*FForm->RichEdit3),
             QString::fromLatin1("KAVRIN FIRMWARE 2.25\n\n- notch filters\xA0\xE9\nlast line, no end"));
    QCOMPARE(FForm->RichEdit3->document()->blockCount(), 4);

    FForm->ShowReleaseNotes({nullptr, 0});
    QVERIFY(WholeText(*FForm->RichEdit3).isEmpty());
}

void TMainWindowTest::appendKeepsBytesAndScrollsToEnd() {
    QPlainTextEdit& box = *FForm->RichEdit1;
    FForm->CheckBox1->setChecked(true);
    std::string expected;
    for (int line = 0; line < 60; ++line) {
        const std::string text = "line " + std::to_string(line) + " \xB0\xFF\r\n";
        AppendRichText(&box, text);
        expected += text;
    }
    AppendRichText(&box, "no line end");
    expected += "no line end";
    QCOMPARE(WholeText(box), BoxText(expected));
    QVERIFY(box.textCursor().atEnd());
    QVERIFY(box.verticalScrollBar()->value() > 0);  // scrolled down to the caret
    QVERIFY(box.viewport()->rect().contains(box.cursorRect()));
    QVERIFY(box.updatesEnabled());
}

void TMainWindowTest::reportsReachLogAndStatusLine() {
    LogMessage(2, "Opening COM-port /dev/ttyS7");
    LogMessage(9, "Waiting for '+' (3 seconds)");
    QCOMPARE(ActivityLog(), QString("Opening COM-port /dev/ttyS7\n"));
    QCOMPARE(FForm->StatusBar1Panel1->text(), QString("Waiting for '+' (3 seconds)"));
    LogMessage(1, "Status: <b>\xB5</b>");  // a reply line is shown as it came, never as markup
    QCOMPARE(FForm->StatusBar1Panel1->text(), QString::fromLatin1("Status: <b>\xB5</b>"));
    QCOMPARE(FForm->StatusBar1Panel0->text(), QString("KAVRIN Firmware Upgrade Tool"));
}

// Outer heights 614 and 428: the client area grows by the log's 186 pixels.
void TMainWindowTest::detailedLogSwitchResizes() {
    ClickCheckBox(FForm->CheckBox1);
    QCOMPARE(FForm->height(), 390 + 614 - 428);
    QVERIFY(FForm->GroupBox3->isVisible());
    QCOMPARE(FForm->StatusBar1->geometry().bottom(), FForm->height() - 1);
    QVERIFY(FForm->StatusBar1->geometry().top() >= FForm->GroupBox3->geometry().bottom());
    ClickCheckBox(FForm->CheckBox1);
    QCOMPARE(FForm->height(), 390);
    QVERIFY(!FForm->GroupBox3->isVisible());
}

void TMainWindowTest::portTextDecidesNextOnPageTwo() {
    FForm->Button2->click();
    QVERIFY(FForm->Panel2->isVisible());
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QTest::keyClicks(FForm->ComboBox2, "x");
    QVERIFY(FForm->Button2->isEnabled());
    QTest::keyClick(FForm->ComboBox2, Qt::Key_Backspace);
    QVERIFY(!FForm->Button2->isEnabled());
    QTest::keyClicks(FForm->ComboBox2, " ");  // blanks count as a port text
    QVERIFY(FForm->Button2->isEnabled());
    FForm->Button1->click();
    QVERIFY(FForm->Panel1->isVisible());
    QVERIFY(!FForm->Button1->isEnabled());
}

// Each port in the box carries what the system knows of its device as its tooltip; a port offered
// for a demonstration says so.
void TMainWindowTest::portBoxTooltipsTellWhatTheSystemKnows() {
    FForm.reset();
    qputenv("KAVRIN_EXTRA_PORTS", "/tmp/demo/ttyKAVRIN");
    FForm = std::make_unique<TForm1>(FHost);
    qunsetenv("KAVRIN_EXTRA_PORTS");
    const std::vector<TPortInfo> ports = ListSerialPorts();
    QCOMPARE(FForm->ComboBox2->count(), static_cast<int>(ports.size()) + 1);
    for (int item = 0; item + 1 < FForm->ComboBox2->count(); ++item) {
        QCOMPARE(FForm->ComboBox2->itemText(item), QString::fromStdString(ports[item].Name));
        QCOMPARE(FForm->ComboBox2->itemData(item, Qt::ToolTipRole).toString(),
                 QString::fromStdString(PortDetails(ports[item])));
    }
    const int demo = FForm->ComboBox2->count() - 1;
    QCOMPARE(FForm->ComboBox2->itemText(demo), QString("/tmp/demo/ttyKAVRIN"));
    QCOMPARE(FForm->ComboBox2->itemData(demo, Qt::ToolTipRole).toString(), QString("offered by KAVRIN_EXTRA_PORTS"));
}

void TMainWindowTest::cancelAsksToQuit() {
    {
        TModalAnswerer answerer({QMessageBox::No});
        FForm->Button3->click();
        QCOMPARE(answerer.Seen(), QStringList{"Quit: Do you want to quit the program?"});
        QVERIFY(FForm->isVisible());
        QVERIFY(FForm->Panel1->isVisible());
    }
    TModalAnswerer answerer({QMessageBox::Yes});
    FForm->Button3->click();
    QCOMPARE(answerer.Seen().size(), 1);
    QVERIFY(!FForm->isVisible());
}

// The activity log stays editable, but Tab leaves it for the next stop rather than typing a tab;
// Enter starts a new line there, and Escape still reaches Cancel.
void TMainWindowTest::keysInTheActivityLog() {
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTRY_COMPARE(FocusedName(*FForm), QString("Button2"));
    ClickCheckBox(FForm->CheckBox1);
    FForm->RichEdit1->setFocus(Qt::MouseFocusReason);
    QCOMPARE(FocusedName(*FForm), QString("RichEdit1"));
    const QString before = WholeText(*FForm->RichEdit1);
    QTest::keyClicks(FForm->RichEdit1, "noted");
    Press(*FForm, Qt::Key_Return);
    QCOMPARE(WholeText(*FForm->RichEdit1), before + "noted\n");
    QVERIFY(FForm->Panel1->isVisible());  // Enter typed a line end, it did not press Next

    QCOMPARE(TabStops(*FForm, 1), QStringList{"Button2"});  // Back is disabled on page 1
    QVERIFY(!WholeText(*FForm->RichEdit1).contains('\t'));
    // Shift+Tab goes back into the log, and on round the visible stops of page 1.
    Press(*FForm, Qt::Key_Backtab);
    QCOMPARE(FocusedName(*FForm), QString("RichEdit1"));
    QCOMPARE(TabStops(*FForm, 5), QStringList({"Button2", "Button3", "RichEdit3", "CheckBox1", "RichEdit1"}));

    TModalAnswerer answerer({QMessageBox::No});
    Press(*FForm, Qt::Key_Escape);
    QCOMPARE(answerer.Seen(), QStringList{"Quit: Do you want to quit the program?"});
    QVERIFY(FForm->isVisible());
}

// Enter presses the push button with the focus, else Next when enabled; Escape presses Cancel.
void TMainWindowTest::enterAndEscapeByFocus_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("Enter on Next") << "Button2" << int(Qt::Key_Return) << "Button2";
    QTest::newRow("Enter on Cancel") << "Button3" << int(Qt::Key_Return) << "Button3";
    QTest::newRow("keypad Enter on the log switch") << "CheckBox1" << int(Qt::Key_Enter) << "Button2";
    QTest::newRow("Enter in the release notes") << "RichEdit3" << int(Qt::Key_Return) << "Button2";
    QTest::newRow("Escape on Next") << "Button2" << int(Qt::Key_Escape) << "Button3";
    QTest::newRow("Escape in the release notes") << "RichEdit3" << int(Qt::Key_Escape) << "Button3";
}

void TMainWindowTest::enterAndEscapeByFocus() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    FForm->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusedName(*FForm), focus);
    QStringList clicked;
    for (QPushButton* button : {FForm->Button1, FForm->Button2, FForm->Button3})
        connect(button, &QPushButton::pressed, this, [&clicked, button] { clicked << button->objectName(); });
    TModalAnswerer answerer({QMessageBox::No});  // Cancel asks to quit
    Press(*FForm, static_cast<Qt::Key>(key));
    QCOMPARE(clicked, QStringList{pressed});
}

// A button with the focus looks different from the same button without it, the default button
// Next too (its default look alone would not tell).
void TMainWindowTest::focusShowsOnEveryButton() {
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    for (QPushButton* button : {FForm->Button2, FForm->Button3}) {
        FForm->CheckBox1->setFocus(Qt::TabFocusReason);
        const QImage without = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY2(button->grab().toImage() != without, qPrintable(button->objectName()));
    }
}

void TMainWindowTest::failureEscapingAHandlerIsReported() {
    class TFailingObject : public QObject {
        bool event(QEvent*) override { throw std::runtime_error("a cause the user is not shown"); }
    } failing;
    TModalAnswerer answerer({QMessageBox::Ok});
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&failing, &event);
    QCOMPARE(answerer.Seen(), QStringList{QString(UnexpectedFailureTitle) + ": " + UnexpectedFailureText});
    QVERIFY(FForm->isVisible());
}

// The second window exists from start-up on and is never shown: neither when it is made nor while
// the boot-mode loop waits for a receiver that never answers, through the power-cycle advice to
// giving up (a minute, on a clock running thirty times as fast).
void TMainWindowTest::secondWindowStaysHidden() {
    TForm2 form2;
    QCOMPARE(Form2, &form2);
    QCOMPARE(form2.windowTitle(), QString("Automatic reset unsuccesful"));
    QVERIFY(!(form2.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!form2.isVisible());

    TShowCounter shows;
    form2.installEventFilter(&shows);
    TPtyPair line;  // a port with no receiver behind it
    QVERIFY(line.Ready());
    FForm->Button2->click();
    QTest::keyClicks(FForm->ComboBox2, QString::fromStdString(line.TerminalPath()));
    bool adviceShown = false;
    bool hiddenThroughout = true;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        adviceShown = adviceShown || (Busy() && FForm->Memo5->isVisible());
        hiddenThroughout = hiddenThroughout && !form2.isVisible();
    });
    watch.start(10);
    TFastClockHost fastClock(FHost, 30);
    SetHostServices(&fastClock);
    FForm->Button2->click();
    SetHostServices(&FHost);
    watch.stop();

    QCOMPARE(Sequence().BootEntry().State, BootState::Failed);
    QVERIFY(adviceShown);
    QVERIFY(hiddenThroughout);
    QCOMPARE(shows.Shown, 0);
    QVERIFY(!form2.isVisible());
}
