#include "wizard/win32/Unit1.h"

#include <commctrl.h>

#include <cstdlib>

#include "Comport/PortList.h"
#include "procedures/EmbeddedImages.h"
#include "upgrade/TranscriptFolder.h"
#include "wizard/EventHandlerGuard.h"
#include "wizard/PageTexts.h"
#include "wizard/win32/DialogKeys.h"
#include "wizard/win32/FailureReport.h"
#include "wizard/win32/RichEditBox.h"
#include "wizard/win32/Win32Text.h"

TForm1* Form1 = nullptr;

namespace {
// The definition's client height; the page logic's outer heights are this plus the frame of the
// window they were chosen for.
constexpr int FrameHeight = TWizardPages::HeightWithoutLog - 390;
// Posted when a page shows: its focus is placed once the page's buttons are set.
constexpr UINT PlaceFocusMessage = WM_APP + 1;
// Posted when a port is chosen from the list: the box puts the item's whole text (the name and what
// is behind it) into its edit field after the choice's notice; the name alone goes there then.
constexpr UINT PortChosenMessage = WM_APP + 2;
}  // namespace

TForm1::TForm1(TWin32HostServices& host)
    : TDefinedWindow(Form1Definition),
      FHost(host),
      FTranscript(FReportSink, TranscriptFolder([](const char* name) -> const char* { return std::getenv(name); })),
      FPages(*this),
      FCloseDuringRun(host, [this] { return FPages.Busy(); }) {
    Create();
    FPortBox = Control(TForm1Control::ComboBox2);
    FReportSink.Attach(Control(TForm1Control::RichEdit1), Control(TForm1Control::StatusBar1));
    FPages.ImageSource = FindEmbeddedItem;
    FPages.StopRunNow = [this] { FHost.StopRunNow(); };
    FCloseDuringRun.SetQuestion([this] { return QuitDuringRunQuestionText(FPages.Phase()); });
    OfferSerialPorts();
    FHost.SetMainWindow(Handle());

    Form1 = this;
    FPages.SetTranscript(&FTranscript);
    SetReportSink(&FTranscript);
    FPages.FormCreate();
}

TForm1::~TForm1() {
    if (ReportSink() == &FTranscript) SetReportSink(nullptr);
    FTranscript.ProgramEnds(ExitStatus());
    if (Form1 == this) Form1 = nullptr;
    FHost.SetMainWindow(nullptr);
}

// The port box starts empty; its list holds the ports this system offers, each with what is behind
// it beside its name ("COM7 - USB Serial Port (COM7), made by FTDI (serial FT42KAV, ...)"). The name
// alone is what a choice puts in the box.
void TForm1::OfferSerialPorts() {
    for (const TPortInfo& port : ListSerialPorts()) {
        FPortNames.push_back(port.Name);
        const std::string summary = PortSummary(port);
        const std::string item = summary.empty() ? port.Name : port.Name + " - " + summary;
        SendMessageW(FPortBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(item).c_str()));
    }
}

void TForm1::TakeChosenPort(WPARAM chosen) {
    if (chosen >= FPortNames.size()) return;
    SetWindowTextW(FPortBox, WideText(FPortNames[chosen]).c_str());
}

bool TForm1::HandleCommand(int index, int code) {
    const std::string name = Definition().Controls[index].Name;
    struct TBinding {
        const char* Component;
        int Code;
        void (TWizardPages::*Handler)();
    };
    static const TBinding bindings[] = {
        {"Button1", BN_CLICKED, &TWizardPages::Button1Click},
        {"Button2", BN_CLICKED, &TWizardPages::Button2Click},
        {"Button3", BN_CLICKED, &TWizardPages::Button3Click},
        {"CheckBox1", BN_CLICKED, &TWizardPages::CheckBox1Click},
        {"CheckBox2", BN_CLICKED, &TWizardPages::CheckBox2Click},
        {"CheckBox3", BN_CLICKED, &TWizardPages::CheckBox3Click},
        {"ComboBox2", CBN_EDITCHANGE, &TWizardPages::ComboBox1Change},
    };
    if (name == "ComboBox2" && code == CBN_SELCHANGE) {
        // The list's choice becomes the text only after this notice; make it the text now.
        const LRESULT chosen = SendMessageW(FPortBox, CB_GETCURSEL, 0, 0);
        if (chosen == CB_ERR) return true;
        TakeChosenPort(static_cast<WPARAM>(chosen));
        PostMessageW(Handle(), PortChosenMessage, static_cast<WPARAM>(chosen), 0);
        Guarded(&TWizardPages::ComboBox1Change);
        return true;
    }
    for (const TBinding& binding : bindings) {
        if (name == binding.Component && code == binding.Code) {
            Guarded(binding.Handler);
            return true;
        }
    }
    return false;
}

void TForm1::Guarded(void (TWizardPages::*handler)()) {
    switch (RunGuarded([this, handler] { (FPages.*handler)(); })) {
        case THandlerOutcome::Done: break;
        case THandlerOutcome::WindowClosed:
            FHost.LoopStopped();
            if (!FCloseDuringRun.WindowWentAway()) FPages.OfferHandBack();
            EndAfterClose();
            break;
        case THandlerOutcome::Failed: ShowUnexpectedFailure(Handle()); break;
    }
}

// The window was closed from its title bar while a loop ran; the loop has unwound. The program ends.
void TForm1::EndAfterClose() {
    FHost.LoopStopped();
    FPages.ReleasePort();
    DestroyWindow(Handle());
}

// The title bar's close, Alt+F4 or the system's: during a run the user is asked first, and No keeps
// the window and the run as they are. Between runs a receiver that can go back to its station is
// offered the restart first; during one, once the run has unwound.
void TForm1::CloseAsked() {
    if (!FCloseDuringRun.MayClose(
            [this](const std::string& text, const std::string& title) { return AskYesNo(text, title, false); }))
        return;
    if (FPages.Busy()) {
        // The procedure loop runs inside one of this window's handlers: it ends at its next message
        // run, and the window goes once it has unwound. Until then it is out of sight.
        ShowWindow(Handle(), SW_HIDE);
        return;
    }
    FPages.OfferHandBack();
    DestroyWindow(Handle());
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Escape, by the dialog manager: Cancel, when it can be pressed.
            if (LOWORD(wParam) == IDCANCEL) {
                if (IsWindowEnabled(ButtonNumber(3))) Guarded(&TWizardPages::Button3Click);
                return 0;
            }
            const int index = IndexOfId(LOWORD(wParam));
            if (index >= 0 && HandleCommand(index, HIWORD(wParam))) return 0;
            break;
        }
        case WM_CLOSE: CloseAsked(); return 0;
        case PlaceFocusMessage: PlaceFocus(); return 0;
        case PortChosenMessage: TakeChosenPort(wParam); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return TDefinedWindow::HandleMessage(message, wParam, lParam);
}

std::string TForm1::PortText() { return ControlText(FPortBox); }

void TForm1::SetLabel1Caption(const std::string& caption) {
    const HWND label = Control(TForm1Control::Label1);
    SetControlText(label, caption);
    FitLabel(label);
}

void TForm1::SetMemo4Visible(bool visible) { ShowWindow(Control(TForm1Control::Memo4), visible ? SW_SHOW : SW_HIDE); }
void TForm1::SetMemo5Visible(bool visible) { ShowWindow(Control(TForm1Control::Memo5), visible ? SW_SHOW : SW_HIDE); }
void TForm1::SetMemo6Visible(bool visible) { ShowWindow(Control(TForm1Control::Memo6), visible ? SW_SHOW : SW_HIDE); }

HWND TForm1::PanelNumber(int panel) const {
    static const TForm1Control components[] = {TForm1Control::Panel1, TForm1Control::Panel2, TForm1Control::Panel3,
                                               TForm1Control::Panel4, TForm1Control::Panel5};
    return Control(components[panel - 1]);
}

HWND TForm1::ButtonNumber(int button) const {
    static const TForm1Control components[] = {TForm1Control::Button1, TForm1Control::Button2, TForm1Control::Button3};
    return Control(components[button - 1]);
}

HWND TForm1::CheckBoxNumber(int box) const {
    static const TForm1Control components[] = {TForm1Control::CheckBox1, TForm1Control::CheckBox2,
                                               TForm1Control::CheckBox3};
    return Control(components[box - 1]);
}

void TForm1::SetPanelVisible(int panel, bool visible) {
    const bool shows = visible && !IsWindowVisible(PanelNumber(panel));
    ShowWindow(PanelNumber(panel), visible ? SW_SHOW : SW_HIDE);
    if (!shows) return;
    FPageFocus.PageShown(panel);
    PostMessageW(Handle(), PlaceFocusMessage, 0, 0);
}
void TForm1::MovePanel(int panel, int left, int top) { MoveControl(PanelNumber(panel), left, top); }

void TForm1::SetButtonEnabled(int button, bool enabled) {
    const bool enables = enabled && !IsWindowEnabled(ButtonNumber(button));
    EnableWindow(ButtonNumber(button), enabled ? TRUE : FALSE);
    if (enables && button == 2) PlaceFocus();
}

void TForm1::PlaceFocus() {
    int showing = 0;
    for (int panel = 1; panel <= 5; ++panel)
        if (IsWindowVisible(PanelNumber(panel))) showing = panel;
    FPageFocus.Place(
        showing,
        [this](int page) {
            const HWND first = FirstControlOf(PanelNumber(page));
            if (first != nullptr) SetFocus(first);
            return first != nullptr;
        },
        [this] {
            const HWND next = ButtonNumber(2);
            if (IsWindowEnabled(next)) SetFocus(next);
            return IsWindowEnabled(next) != FALSE;
        });
}

void TForm1::SetButtonCaption(int button, const std::string& caption) { SetControlText(ButtonNumber(button), caption); }

bool TForm1::CheckBoxChecked(int box) { return SendMessageW(CheckBoxNumber(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::ClearActionBox() { SetWindowTextW(Control(TForm1Control::RichEdit2), L""); }
void TForm1::AppendActionText(const std::string& text) { AppendRichText(Control(TForm1Control::RichEdit2), text); }
void TForm1::SetProgress(int percent) {
    SendMessageW(Control(TForm1Control::ProgressBar1), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void TForm1::SetPercentLabel(const std::string& text) {
    const HWND label = Control(TForm1Control::Label7);
    SetControlText(label, text);
    FitLabel(label);
}

// The heights are outer heights; the client area keeps the height the components were placed for.
void TForm1::SetWindowHeight(int height) { SetClientHeight(height - FrameHeight); }

void TForm1::SetLogVisible(bool visible) {
    ShowWindow(Control(TForm1Control::GroupBox3), visible ? SW_SHOW : SW_HIDE);
    // Lines added while the log was out of sight scrolled nothing; show the latest.
    if (visible) ScrollToEnd(Control(TForm1Control::RichEdit1));
}

bool TForm1::AskYesNo(const std::string& text, const std::string& title, bool yesIsDefault) {
    const UINT defaultButton = yesIsDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return MessageBoxW(Handle(), WideText(text).c_str(), WideText(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | defaultButton) == IDYES;
}

// Memo5 shows the ending in place of the power-cycle advice; an empty text brings the advice back.
void TForm1::ShowBootModeEnding(const std::string& text) {
    const HWND memo = Control(TForm1Control::Memo5);
    SetWindowTextW(memo, WideText(text.empty() ? std::string(PowerCycleAdvice) : text).c_str());
    ShowWindow(memo, text.empty() ? SW_HIDE : SW_SHOW);
}

void TForm1::CloseMainWindow() { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void TForm1::ShowReleaseNotes(const TResourceBlock& notes) {
    const HWND box = Control(TForm1Control::RichEdit3);
    SetWindowTextW(box, L"");
    if (notes.Data == nullptr || notes.Size <= 0) return;
    SetWindowTextW(box, WideText(reinterpret_cast<const char*>(notes.Data), static_cast<size_t>(notes.Size)).c_str());
}
