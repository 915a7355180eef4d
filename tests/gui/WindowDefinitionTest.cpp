// The two window definitions against the table of components they must hold: names, kinds,
// parents, places, texts, settings, keyboard order and status bar panels. A drift in the .ui files
// shows here.
#include "WindowDefinitionTest.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <map>

#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "wizard/PageTexts.h"
#include "wizard/qt/AppendRichText.h"

namespace {

// Memo and RichEdit are both QPlainTextEdit and differ in what KindProblem demands: a memo must
// look like plain page text, while a rich-text box is checked there for its class alone and for
// the rest in mainWindowSettings.
enum class TKind { Picture, Panel, Label, Memo, RichEdit, Button, CheckBox, ComboBox, ProgressBar, GroupBox };

// One expected widget. Place is relative to the parent, as QWidget::geometry() gives it, so Label1
// at (8, 48) lies inside Panel3, itself at (40, 40). Text stays empty for memos, whose lines come
// from MemoLines by Name.
struct TComponent {
    const char* Name;
    TKind Kind;
    const char* Parent;  // "window": the client area
    QRect Place;
    const char* Text;  // labels, buttons, check boxes, group box; memos below
};

// In the order of the window definition (which is also the stacking order).
const TComponent Form1Components[] = {
    {"Image2", TKind::Picture, "window", {276, 8, 209, 25}, ""},
    {"Image1", TKind::Picture, "window", {16, 64, 105, 107}, ""},
    {"Panel3", TKind::Panel, "window", {40, 40, 450, 265}, ""},
    {"Label1", TKind::Label, "Panel3", {8, 48, 32, 13}, "Label1"},
    {"Memo4", TKind::Memo, "Panel3", {8, 80, 305, 25}, ""},
    {"Memo5", TKind::Memo, "Panel3", {8, 112, 305, 65}, ""},
    {"Memo6", TKind::Memo, "Panel3", {8, 176, 305, 49}, ""},
    {"Memo10", TKind::Memo, "Panel3", {8, 24, 305, 17}, ""},
    {"GroupBox3", TKind::GroupBox, "window", {8, 368, 481, 185}, " Activity log "},
    {"RichEdit1", TKind::RichEdit, "GroupBox3", {8, 16, 465, 161}, ""},
    {"Button1", TKind::Button, "window", {152, 344, 75, 25}, "Back"},
    {"Button2", TKind::Button, "window", {256, 344, 75, 25}, "Next"},
    {"Button3", TKind::Button, "window", {360, 344, 75, 25}, "Cancel"},
    {"CheckBox1", TKind::CheckBox, "window", {8, 352, 105, 17}, "Show detailed log"},
    {"Panel5", TKind::Panel, "window", {144, 48, 289, 265}, ""},
    {"Label5", TKind::Label, "Panel5", {8, 184, 44, 13}, "Progress:"},
    {"Label7", TKind::Label, "Panel5", {224, 184, 14, 13}, "0%"},
    {"Memo9", TKind::Memo, "Panel5", {8, 24, 305, 25}, ""},
    {"ProgressBar1", TKind::ProgressBar, "Panel5", {64, 181, 150, 19}, ""},
    {"RichEdit2", TKind::RichEdit, "Panel5", {8, 48, 241, 89}, ""},
    {"Panel2", TKind::Panel, "window", {192, 40, 289, 265}, ""},
    {"Label4", TKind::Label, "Panel2", {8, 132, 67, 13}, "PC Serial port:"},
    {"ComboBox2", TKind::ComboBox, "Panel2", {88, 128, 145, 21}, ""},
    {"Memo2", TKind::Memo, "Panel2", {8, 32, 273, 65}, ""},
    {"Memo3", TKind::Memo, "Panel2", {8, 168, 273, 97}, ""},
    {"Panel4", TKind::Panel, "window", {160, 48, 289, 265}, ""},
    {"Label6", TKind::Label, "Panel4", {32, 104, 193, 13}, " (recommended after a firmware upgrade)"},
    {"Memo7", TKind::Memo, "Panel4", {8, 32, 280, 25}, ""},
    {"CheckBox2", TKind::CheckBox, "Panel4", {16, 64, 257, 17}, "Download and flash new firmware to your Kavrin"},
    {"CheckBox3", TKind::CheckBox, "Panel4", {16, 88, 441, 17}, "Reset your Kavrin to factory default settings"},
    {"Memo8", TKind::Memo, "Panel4", {8, 128, 280, 73}, ""},
    {"Panel1", TKind::Panel, "window", {120, 40, 305, 281}, ""},
    {"Label2", TKind::Label, "Panel1", {8, 16, 294, 24}, "KAVRIN series Firmware Upgrade"},
    {"Label3", TKind::Label, "Panel1", {8, 48, 216, 16}, "Firmware contained in this upgrade:  "},
    {"Memo1", TKind::Memo, "Panel1", {8, 192, 297, 89}, ""},
    {"RichEdit3", TKind::RichEdit, "Panel1", {8, 72, 297, 113}, ""},
};

// The memo texts line by line; trailing blanks belong to the line.
const std::map<QString, QStringList> MemoLines = {
    {"Memo1",
     {"This utility enables you to do the following:", "", "- Upgrade the firmware of your KAVRIN eLoran/GPS receiver",
      "- Reset the settings of your receiver to factory defaults", "", "Press 'Next' to continue."}},
    {"Memo2",
     {"Please select the serial port to which your Kavrin receiver ", "is connected.", "",
      "If the name of the correct serial port is not shown in the ", "list, you may type it in manually."}},
    {"Memo3",
     {"Please make sure that the selected serial port on the PC ", "is connected to COM1 on the KAVRIN receiver.", "",
      "When you click 'Next', this tool will try to put the receiver ",
      "in 'Boot mode' using the serial port. If this is not succesful, ",
      "you will be asked to reset the receiver by switching it off ",
      "and on. Please do not do this until you're asked to do so."}},
    {"Memo4", {"Trying to enter boot mode... please wait..."}},
    {"Memo5",
     {"The receiver could not be switched to 'Boot mode' using the ",
      "serial link. Please switch off the receiver, wait approximately 5 ",
      "seconds, and switch it back on. 'Boot mode' should then be ", "established."}},
    {"Memo6", {"Boot mode established!", "", "Click 'Next' to continue.", ""}},
    {"Memo7", {"Please select the actions that you would like performed:"}},
    {"Memo8",
     {"When you click 'Next', the actions you select will be ", "performed.", "",
      "After succesful completion of the actions, the receiver will ", "be reset and restarted automatically."}},
    {"Memo9", {"Current action:"}},
    {"Memo10", {"Opening serial port..."}},
};

// Reads the text through the first class that fits: QAbstractButton serves push buttons and check
// boxes alike, and a label holding a pixmap gives an empty text. Panels, the combo box and the
// progress bar reach the last return, so their rows in Form1Components carry an empty Text; the
// combo box's start text is checked in mainWindowSettings.
QString ShownText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return WholeText(*box);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return QString();
}

// What makes a component of its kind, beyond the class.
QString KindProblem(QWidget* widget, TKind kind) {
    // Every case returns an empty string when the widget fits and otherwise words for the failure
    // message. There is no default case, so a compiler can warn when a kind is added to TKind
    // without a check here.
    switch (kind) {
        case TKind::Picture: {
            auto* picture = qobject_cast<QLabel*>(widget);
            // A QLabel also passes the cast when it shows only text; a null pixmap tells the two
            // apart, or reveals a picture that did not load.
            if (!picture || picture->pixmap().isNull()) return "not a picture";
            return QString();
        }
        case TKind::Panel: {
            auto* panel = qobject_cast<QFrame*>(widget);
            // QLabel and QPlainTextEdit derive from QFrame, so the cast alone would accept them as
            // panels; the exact class name rules them out.
            if (!panel || QString(widget->metaObject()->className()) != "QFrame") return "not a panel";
            return panel->frameShape() == QFrame::NoFrame ? QString() : "panel with a bevel";
        }
        case TKind::Label: {
            auto* label = qobject_cast<QLabel*>(widget);
            if (!label) return "not a label";
            if (label->textFormat() != Qt::PlainText) return "label text is interpreted";
            // autoSize is no property of QLabel itself. Where the definition does not set it,
            // property() gives an invalid QVariant, toBool() is false and the label is reported.
            return label->property("autoSize").toBool() ? QString() : "label does not size itself to its text";
        }
        case TKind::Memo: {
            auto* memo = qobject_cast<QPlainTextEdit*>(widget);
            if (!memo) return "not a memo";
            if (!memo->isReadOnly() || memo->frameShape() != QFrame::NoFrame) return "memo editable or with border";
            if (memo->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ||
                memo->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                return "memo with scroll bars";
            return memo->property("parentBackground").toBool() ? QString() : "memo not on its parent's background";
        }
        case TKind::RichEdit: return qobject_cast<QPlainTextEdit*>(widget) ? QString() : "not a rich-text box";
        case TKind::Button: return qobject_cast<QPushButton*>(widget) ? QString() : "not a button";
        case TKind::CheckBox: return qobject_cast<QCheckBox*>(widget) ? QString() : "not a check box";
        case TKind::ComboBox: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            return combo && combo->isEditable() ? QString() : "not an editable combo box";
        }
        case TKind::ProgressBar: {
            auto* bar = qobject_cast<QProgressBar*>(widget);
            return bar && bar->minimum() == 0 && bar->maximum() == 100 ? QString() : "not a progress bar 0..100";
        }
        case TKind::GroupBox: return qobject_cast<QGroupBox*>(widget) ? QString() : "not a group box";
    }
    return "unknown kind";
}

// The focusable components in the order the keyboard visits them.
QStringList TabOrder(QWidget& window, const QStringList& among) {
    // Walks Qt's focus chain, a ring that holds the window's widgets whatever their focus policy,
    // until it comes back to the window. Names outside among are passed over, and so are widgets
    // whose policy lacks TabFocus. Neither visibility nor the enabled state is looked at, so
    // widgets on all pages count, and the disabled RichEdit2 does too.
    QStringList order;
    for (QWidget* widget = window.nextInFocusChain(); widget != &window; widget = widget->nextInFocusChain()) {
        if (among.contains(widget->objectName()) && widget->focusPolicy() & Qt::TabFocus)
            order.append(widget->objectName());
    }
    return order;
}

}  // namespace

// Sets up the generated form on a bare QMainWindow, without TForm1's code, so that what is
// compared is the definition alone. Each row is then checked in turn: existence, parent, place,
// kind, text. The Qt Test macros return from the function at the first failure, so one run reports
// one deviation.
void TWindowDefinitionTest::mainWindowComponents() {
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);

    for (const TComponent& expected : Form1Components) {
        const QString name = QString::fromLatin1(expected.Name);
        auto* widget = window.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        const QString parent =
            widget->parentWidget() == form.centralwidget ? "window" : widget->parentWidget()->objectName();
        QCOMPARE(parent + "/" + name, QString::fromLatin1(expected.Parent) + "/" + name);
        QCOMPARE(widget->geometry(), expected.Place);
        const QString problem = KindProblem(widget, expected.Kind);
        QVERIFY2(problem.isEmpty(), qPrintable(name + ": " + problem));
        const auto memo = MemoLines.find(name);
        // For a memo the map's lines replace the row's Text. The lines of Memo6 end with an empty
        // one, so its expected text ends in a line break after "Click 'Next' to continue."
        const QString text = memo != MemoLines.end() ? memo->second.join('\n') : QString::fromLatin1(expected.Text);
        QCOMPARE(ShownText(widget), text);
    }
    // Nothing beyond the table in the client area (the status bar is the window's own).
    const auto all = form.centralwidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Counts the rows placed directly in the client area, twelve in this table. The loop above has
    // found every one of them under that parent, so equal counts mean there is no further direct
    // child; widgets nested deeper are not counted.
    int listedAtTop = 0;
    for (const TComponent& component : Form1Components) listedAtTop += QString(component.Parent) == "window";
    QCOMPARE(all.size(), listedAtTop);
}

// A front end without the page's components (the command line) shows page 3's notices from the
// shared texts; they must say what the window definition says, line for line.
void TWindowDefinitionTest::sharedNoticesMatchTheDefinition() {
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);
    QCOMPARE(WholeText(*form.Memo4), QString::fromLatin1(BootWaitingNotice));
    // Memo5 is broken into lines and the shared text is not, so the breaks are removed. The blank
    // kept at a line's end then separates the words: "using the " and "serial link" join to "using
    // the serial link".
    QCOMPARE(WholeText(*form.Memo5).remove('\n'), QString::fromLatin1(PowerCycleAdvice));
}

// Checks properties that the component table has no column for. The window is never shown here, so
// the values are those setupUi leaves, before any handler has run.
void TWindowDefinitionTest::mainWindowSettings() {
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);

    QCOMPARE(window.windowTitle(), QString("KAVRIN Firmware Upgrade"));
    QCOMPARE(window.size(), QSize(491, 390));
    QCOMPARE(window.minimumSize(), window.maximumSize());  // not resizable by dragging
    // QFont::family() returns the family asked for, not the one the system substitutes, so the
    // check holds on machines without this font.
    QCOMPARE(window.font().family(), QString("MS Sans Serif"));
    QCOMPARE(window.font().pointSize(), 8);
    QCOMPARE(form.Label2->font().family(), QString("Microsoft Sans Serif"));
    QCOMPARE(form.Label2->font().pointSize(), 14);
    QCOMPARE(form.Label3->font().pointSize(), 10);

    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(form.CheckBox2->isChecked());
    QVERIFY(form.CheckBox3->isChecked());
    // isHidden() tells whether the box itself was hidden; isVisible() would be false for every
    // widget here, since the window is not shown.
    QVERIFY(form.GroupBox3->isHidden());
    // Without wrapping, a long log line runs past the box's edge, so the horizontal bar must stay
    // available as well as the vertical one.
    QCOMPARE(form.RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!form.RichEdit1->isReadOnly());
    QVERIFY(form.RichEdit1->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(form.RichEdit1->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(!form.RichEdit2->isEnabled());
    QVERIFY(form.RichEdit2->property("parentBackground").toBool());
    QVERIFY(form.RichEdit3->isReadOnly());
    QVERIFY(form.RichEdit3->property("parentBackground").toBool());
    QVERIFY(form.ComboBox2->currentText().isEmpty());
    QCOMPARE(form.ProgressBar1->value(), 0);

    // The art is read from the resources compiled into the program. A missing or unreadable
    // picture gives a null QImage of size 0 by 0, so the size check also shows that it loaded.
    const QImage wordmark(":/art/Image2.png");
    QCOMPARE(wordmark.size(), QSize(200, 20));
    QCOMPARE(wordmark.depth(), 8);
    QVERIFY(wordmark.hasAlphaChannel());
    const QImage receiver(":/art/Image1.png");
    QCOMPARE(receiver.size(), QSize(105, 107));
    QVERIFY(!receiver.hasAlphaChannel());
    const QImage icon(":/art/kavrin-upgrade.png");
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(icon.colorCount() <= 16);
}

void TWindowDefinitionTest::keyboardOrder() {
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);

    // The window's own components, then each page's: GroupBox3, Button1..3, Panel1, CheckBox1, Panel2..5.
    const QStringList expected = {"RichEdit1", "Button1",   "Button2",   "Button3", "Memo1", "RichEdit3", "CheckBox1",
                                  "ComboBox2", "Memo2",     "Memo3",     "Memo4",   "Memo5", "Memo6",     "Memo10",
                                  "Memo7",     "CheckBox2", "CheckBox3", "Memo8",   "Memo9", "RichEdit2"};
    // The memos read as plain text on their page: a focus there would show nowhere, so Tab passes
    // them by. (The current-action box RichEdit2 is disabled and skipped at run time.)
    const QStringList stops = {"RichEdit1", "Button1",   "Button2",   "Button3",   "RichEdit3",
                               "CheckBox1", "ComboBox2", "CheckBox2", "CheckBox3", "RichEdit2"};
    // Here expected acts as the filter that keeps Qt's inner widgets out of the walk; the order
    // itself is compared with stops. Of the twenty names the ten memos must drop out, which leaves
    // the ten stops.
    QCOMPARE(TabOrder(window, expected), stops);
    // The comparison above would also pass with a memo set to ClickFocus, which Tab skips but a
    // mouse click focuses. This loop demands NoFocus, which rules out both.
    for (const QString& name : expected)
        if (name.startsWith("Memo")) QCOMPARE(window.findChild<QWidget*>(name)->focusPolicy(), Qt::NoFocus);
    // Tab in the activity log, which stays editable, moves the focus rather than typing a tab.
    QVERIFY(form.RichEdit1->tabChangesFocus());
    QVERIFY(!form.RichEdit1->isReadOnly());
    // The release notes show where the focus is: a caret that the arrow keys move.
    QVERIFY(form.RichEdit3->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(form.Button2->isDefault());
}

void TWindowDefinitionTest::statusBarPanels() {
    QMainWindow window;
    Ui::TForm1 form;
    form.setupUi(&window);

    // statusBar() creates an empty bar when none is installed, so comparing pointers shows that
    // StatusBar1 is the one in place.
    QCOMPARE(window.statusBar(), form.StatusBar1);
    QCOMPARE(form.StatusBar1->height(), 19);
    QCOMPARE(form.StatusBar1Panel0->minimumWidth(), 200);
    QCOMPARE(form.StatusBar1Panel0->maximumWidth(), 200);
    QCOMPARE(form.StatusBar1Panel0->text(), QString("KAVRIN Firmware Upgrade Tool"));
    QCOMPARE(form.StatusBar1Panel1->text(), QString());
    QCOMPARE(form.StatusBar1Panel1->textFormat(), Qt::PlainText);
}

void TWindowDefinitionTest::secondWindow() {
    QDialog window;
    Ui::TForm2 form;
    form.setupUi(&window);

    QCOMPARE(window.windowTitle(), QString("Automatic reset unsuccesful"));
    QCOMPARE(window.size(), QSize(379, 114));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.font().family(), QString("MS Sans Serif"));
    const QLabel* labels[] = {form.Label1, form.Label2, form.Label3};
    const char* texts[] = {"The software failed to perform a software-initiated reset",
                           "on the KAVRIN receiver. Please reset the KAVRIN",
                           "receiver by giving it a 5-second power cycle."};
    for (int i = 0; i < 3; ++i) {
        // The labels stand 24 pixels apart: y is 24, 48 and 72 for i = 0, 1 and 2. All are 377
        // wide in a window of 379.
        QCOMPARE(labels[i]->geometry(), QRect(0, 24 + 24 * i, 377, 13));
        QCOMPARE(labels[i]->text(), QString(texts[i]));
        // alignment() also holds the vertical flags, so the mask picks out the horizontal one
        // before comparing.
        QCOMPARE(labels[i]->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
}
