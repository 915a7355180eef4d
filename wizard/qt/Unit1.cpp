#include "wizard/qt/Unit1.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QMessageBox>
#include <cstdlib>

#include "Comport/PortList.h"
#include "procedures/EmbeddedImages.h"
#include "upgrade/TranscriptFolder.h"
#include "wizard/EventHandlerGuard.h"
#include "wizard/qt/AppendRichText.h"
#include "wizard/qt/ButtonFocusStyle.h"
#include "wizard/qt/FailureReport.h"
#include "wizard/qt/FontStandIn.h"

TForm1* Form1 = nullptr;

namespace {

// Labels marked "autoSize" in the definition take the size of their text, as the label kind does.
void SizeToText(QLabel& label) {
    if (label.property("autoSize").toBool()) label.adjustSize();
}

void ShowLabelText(QLabel& label, const std::string& text) {
    label.setText(BoxText(text));
    SizeToText(label);
}

// Boxes marked "parentBackground" in the definition are drawn on the colour of the page they stand
// on, so that a read-only text reads as plain text; a disabled one keeps its text legible.
void TakeParentBackground(QWidget& box) {
    if (!box.property("parentBackground").toBool()) return;
    QPalette palette = box.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
    palette.setBrush(QPalette::Disabled, QPalette::Text, palette.brush(QPalette::Active, QPalette::Text));
    box.setPalette(palette);
}

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace

TForm1::TForm1(TQtHostServices& host, QWidget* parent)
    : QMainWindow(parent),
      TForm1Components(this),
      FHost(host),
      FReportSink(*RichEdit1, *StatusBar1Panel1),
      FTranscript(FReportSink, TranscriptFolder([](const char* name) -> const char* { return std::getenv(name); })),
      FPages(*this),
      FFrameHeight(TWizardPages::HeightWithoutLog - height()),
      FCloseDuringRun(host, [this] { return FPages.Busy(); }),
      FGoneWatch(*this, [this] { WindowDestroyed(); }),
      FKeys(new TWizardKeys(*this, {Panel1, Panel2, Panel3, Panel4, Panel5}, *Button2, *Button3)) {
    FPages.ImageSource = FindEmbeddedItem;
    FPages.StopRunNow = [&host] { host.StopRunNow(); };
    FCloseDuringRun.SetQuestion([this] { return QuitDuringRunQuestionText(FPages.Phase()); });
    FAdvice = Memo5->toPlainText();
    UseLocalFaces(*this);
    for (QLabel* label : centralwidget->findChildren<QLabel*>()) SizeToText(*label);
    for (QWidget* component : centralwidget->findChildren<QWidget*>()) TakeParentBackground(*component);
    new TButtonFocusStyle(*this, {Button1, Button2, Button3});
    StatusBar1->addWidget(StatusBar1Panel0);
    StatusBar1->addWidget(StatusBar1Panel1, 1);
    OfferSerialPorts();
    CentreOnScreen(*this);

    Form1 = this;
    FPages.SetTranscript(&FTranscript);
    SetReportSink(&FTranscript);
    ConnectHandlers();
    FPages.FormCreate();
}

TForm1::~TForm1() {
    if (ReportSink() == &FTranscript) SetReportSink(nullptr);
    FTranscript.ProgramEnds(ExitStatus());
    if (Form1 == this) Form1 = nullptr;
}

// The port box starts empty; its list holds the ports this machine offers, each with what the
// system knows of its device as the tooltip (USB strings come as UTF-8).
void TForm1::OfferSerialPorts() {
    for (const TPortInfo& port : ListSerialPorts()) {
        ComboBox2->addItem(QString::fromLatin1(port.Name.c_str()));
        ComboBox2->setItemData(ComboBox2->count() - 1, QString::fromStdString(PortDetails(port)), Qt::ToolTipRole);
    }
    ComboBox2->setCurrentIndex(-1);
}

void TForm1::ConnectHandlers() {
    auto bind = [this](auto* sender, auto signal, void (TWizardPages::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded(handler); });
    };
    bind(Button1, &QPushButton::clicked, &TWizardPages::Button1Click);
    bind(Button2, &QPushButton::clicked, &TWizardPages::Button2Click);
    bind(Button3, &QPushButton::clicked, &TWizardPages::Button3Click);
    bind(ComboBox2, &QComboBox::editTextChanged, &TWizardPages::ComboBox1Change);
    bind(CheckBox1, &QCheckBox::toggled, &TWizardPages::CheckBox1Click);
    bind(CheckBox2, &QCheckBox::toggled, &TWizardPages::CheckBox2Click);
    bind(CheckBox3, &QCheckBox::toggled, &TWizardPages::CheckBox3Click);
}

void TForm1::Guarded(void (TWizardPages::*handler)()) {
    switch (RunGuarded([this, handler] { (FPages.*handler)(); })) {
        case THandlerOutcome::Done: break;
        case THandlerOutcome::WindowClosed:
            FHost.LoopStopped();
            if (!FCloseDuringRun.WindowWentAway()) FPages.OfferHandBack();
            EndAfterClose();
            break;
        case THandlerOutcome::Failed: ShowUnexpectedFailure(); break;
    }
}

// The window was closed from its title bar while a loop ran; the loop has unwound. The program ends.
void TForm1::EndAfterClose() {
    FHost.LoopStopped();
    FPages.ReleasePort();
    QCoreApplication::exit(ExitStatus());
}

// Nobody will see the window again: a running loop ends at its next message run, as after a close;
// without one the program ends now. Either way the port is closed.
void TForm1::WindowDestroyed() {
    if (FPages.Busy())
        FCloseDuringRun.WindowGone();
    else
        EndAfterClose();
}

// During a run the user is asked first; No keeps the window and the run as they are. Between runs a
// receiver that can go back to its station is offered the restart first; during one, once the run
// has unwound.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!FCloseDuringRun.MayClose(
            [this](const std::string& text, const std::string& title) { return AskYesNo(text, title, false); })) {
        event->ignore();
        return;
    }
    if (!FPages.Busy()) FPages.OfferHandBack();
    event->accept();
}

std::string TForm1::PortText() { return ComboBox2->currentText().toLatin1().toStdString(); }

void TForm1::SetLabel1Caption(const std::string& caption) { ShowLabelText(*Label1, caption); }
void TForm1::SetMemo4Visible(bool visible) { Memo4->setVisible(visible); }
void TForm1::SetMemo5Visible(bool visible) { Memo5->setVisible(visible); }
void TForm1::SetMemo6Visible(bool visible) { Memo6->setVisible(visible); }

QFrame* TForm1::PanelNumber(int panel) {
    QFrame* const panels[] = {Panel1, Panel2, Panel3, Panel4, Panel5};
    return panels[panel - 1];
}

QPushButton* TForm1::ButtonNumber(int button) {
    QPushButton* const buttons[] = {Button1, Button2, Button3};
    return buttons[button - 1];
}

QCheckBox* TForm1::CheckBoxNumber(int box) {
    QCheckBox* const boxes[] = {CheckBox1, CheckBox2, CheckBox3};
    return boxes[box - 1];
}

void TForm1::SetPanelVisible(int panel, bool visible) { PanelNumber(panel)->setVisible(visible); }
void TForm1::MovePanel(int panel, int left, int top) { PanelNumber(panel)->move(left, top); }
void TForm1::SetButtonEnabled(int button, bool enabled) { ButtonNumber(button)->setEnabled(enabled); }

void TForm1::SetButtonCaption(int button, const std::string& caption) {
    ButtonNumber(button)->setText(BoxText(caption));
}

bool TForm1::CheckBoxChecked(int box) { return CheckBoxNumber(box)->isChecked(); }

void TForm1::ClearActionBox() { RichEdit2->clear(); }
void TForm1::AppendActionText(const std::string& text) { AppendRichText(RichEdit2, text); }
void TForm1::SetProgress(int percent) { ProgressBar1->setValue(percent); }
void TForm1::SetPercentLabel(const std::string& text) { ShowLabelText(*Label7, text); }

// The heights are outer heights; the client area keeps the height the components were placed for.
void TForm1::SetWindowHeight(int height) { setFixedHeight(height - FFrameHeight); }

void TForm1::SetLogVisible(bool visible) { GroupBox3->setVisible(visible); }

bool TForm1::AskYesNo(const std::string& text, const std::string& title, bool yesIsDefault) {
    return QMessageBox::question(this, BoxText(title), BoxText(text), QMessageBox::Yes | QMessageBox::No,
                                 yesIsDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

void TForm1::ShowBootModeEnding(const std::string& text) {
    if (text.empty()) {
        Memo5->setPlainText(FAdvice);
        Memo5->hide();
        return;
    }
    Memo5->setPlainText(BoxText(text));
    Memo5->show();
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::ShowReleaseNotes(const TResourceBlock& notes) {
    RichEdit3->clear();
    if (notes.Data == nullptr || notes.Size <= 0) return;
    RichEdit3->setPlainText(BoxText(reinterpret_cast<const char*>(notes.Data), static_cast<size_t>(notes.Size)));
}
