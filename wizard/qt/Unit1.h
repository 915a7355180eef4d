// TForm1: the wizard's main window. Its components come from the window definition Unit1.ui;
// this class holds only behaviour: it implements the toolkit operations of the page logic with Qt
// widgets, and its components' events are bound to the handlers of the one page logic, TWizardPages.
#pragma once

#include <QtWidgets/QMainWindow>

#include "ui_Unit1.h"
#include "wizard/CloseDuringRun.h"
#include "wizard/WizardPages.h"
#include "wizard/WizardTranscript.h"
#include "wizard/WizardView.h"
#include "wizard/qt/QtHostServices.h"
#include "wizard/qt/WindowGoneWatch.h"
#include "wizard/qt/WindowReportSink.h"
#include "wizard/qt/WizardKeys.h"

class QCloseEvent;

// The components, built from the window definition before anything else of the window exists.
class TForm1Components : public Ui::TForm1 {
public:
    explicit TForm1Components(QMainWindow* window) { setupUi(window); }
};

class TForm1 : public QMainWindow, public TForm1Components, public TWizardView {
public:
    // Builds the window from its definition and runs the creation handler; the window is not shown.
    explicit TForm1(TQtHostServices& host, QWidget* parent = nullptr);
    ~TForm1() override;

    TWizardPages& Pages() { return FPages; }
    // The program's exit status: 3 after the window was closed while a run went on, else the page
    // logic's (0 success or nothing started, 1 after a failure, 3 after a cancel).
    // The session's support transcript; empty before the first run.
    std::string TranscriptPath() const { return FTranscript.Path(); }
    int ExitStatus() const {
        return FCloseDuringRun.ExitStatus() != 0 ? FCloseDuringRun.ExitStatus() : FPages.ExitStatus();
    }

    // TBootView
    std::string PortText() override;
    void SetLabel1Caption(const std::string& caption) override;
    void SetMemo4Visible(bool visible) override;
    void SetMemo5Visible(bool visible) override;
    void SetMemo6Visible(bool visible) override;
    // TWizardView
    void SetPanelVisible(int panel, bool visible) override;
    void MovePanel(int panel, int left, int top) override;
    void SetButtonEnabled(int button, bool enabled) override;
    void SetButtonCaption(int button, const std::string& caption) override;
    bool CheckBoxChecked(int box) override;
    void ClearActionBox() override;
    void AppendActionText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetPercentLabel(const std::string& text) override;
    void SetWindowHeight(int height) override;
    void SetLogVisible(bool visible) override;
    bool AskYesNo(const std::string& text, const std::string& title, bool yesIsDefault) override;
    void ShowBootModeEnding(const std::string& text) override;
    void CloseMainWindow() override;
    void ShowReleaseNotes(const TResourceBlock& notes) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OfferSerialPorts();
    void ConnectHandlers();
    // Runs a handler of the page logic; what escapes it ends here, never in Qt's event dispatch.
    void Guarded(void (TWizardPages::*handler)());
    void EndAfterClose();
    // The native window was destroyed from outside: the program ends as after a close.
    void WindowDestroyed();
    QFrame* PanelNumber(int panel);
    QPushButton* ButtonNumber(int button);
    QCheckBox* CheckBoxNumber(int box);

    TQtHostServices& FHost;
    TWindowReportSink FReportSink;
    TWizardTranscript FTranscript;  // the reports reach the window through it
    TWizardPages FPages;
    int FFrameHeight;  // title bar and borders of the window the outer heights were chosen for
    TCloseDuringRun FCloseDuringRun;
    TWindowGoneWatch FGoneWatch;
    TWizardKeys* FKeys;  // owned by the window
    QString FAdvice;     // Memo5's own text, the power-cycle advice
};

// The one main window. The reports reach its activity log and status line through its report sink,
// not through this pointer.
extern TForm1* Form1;
