// TForm1: the wizard's main window, built from the window definition Unit1.ui with Win32
// controls. This class holds only behaviour: it implements the toolkit operations of the page logic
// and its controls' events are bound to the handlers of the one page logic, TWizardPages.
#pragma once

#include <string>
#include <vector>

#include "wizard/CloseDuringRun.h"
#include "wizard/PageFocus.h"
#include "wizard/WizardPages.h"
#include "wizard/WizardTranscript.h"
#include "wizard/WizardView.h"
#include "wizard/win32/DefinedWindow.h"
#include "wizard/win32/Win32HostServices.h"
#include "wizard/win32/WindowReportSink.h"

class TForm1 final : public TDefinedWindow, public TWizardView {
public:
    // Builds the window from its definition and runs the creation handler; the window is not shown.
    explicit TForm1(TWin32HostServices& host);
    ~TForm1() override;

    TWizardPages& Pages() { return FPages; }
    // The program's exit status: not 0 after the window was closed while a run went on.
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
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OfferSerialPorts();
    void TakeChosenPort(WPARAM chosen);
    bool HandleCommand(int index, int code);
    // Runs a handler of the page logic; what escapes it ends here, never in the system's message
    // dispatch.
    void Guarded(void (TWizardPages::*handler)());
    void EndAfterClose();
    void CloseAsked();
    // The focus when a page shows (wizard/PageFocus.h), once its buttons are set.
    void PlaceFocus();
    HWND PanelNumber(int panel) const;
    HWND ButtonNumber(int button) const;
    HWND CheckBoxNumber(int box) const;

    TWin32HostServices& FHost;
    TWindowReportSink FReportSink;
    TWizardTranscript FTranscript;  // the reports reach the window through it
    TWizardPages FPages;
    HWND FPortBox;
    std::vector<std::string> FPortNames;  // the name of each item of the port box's list
    TCloseDuringRun FCloseDuringRun;
    TPageFocus FPageFocus;
};

// The one main window. The reports reach its activity log and status line through its report sink,
// not through this pointer.
extern TForm1* Form1;
