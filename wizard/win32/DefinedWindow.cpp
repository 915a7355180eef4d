/*
 * Builds a native window from a TWindowDef table and gives it its common behaviour. Create makes
 * the outer window, then the components in table order, and last adjusts fonts, keyboard order and
 * position. Handles and pictures are kept in arrays that share the table's indices, and a
 * control's identifier is its index plus FirstControlId. Messages enter at WindowProc, which finds
 * the object through the window's user data and calls HandleMessage; what that does not answer
 * goes to DefaultHandling. Methods that work on handles need Create to have run.
 */
#include "wizard/win32/DefinedWindow.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <stdexcept>

#include "wizard/win32/DialogKeys.h"
#include "wizard/win32/RichEditBox.h"
#include "wizard/win32/Win32Text.h"

namespace {

const wchar_t* const WindowClassName = L"KavrinWindow";
const wchar_t* const PanelClassName = L"KavrinPanel";
constexpr int ComboListHeight = 200;  // the drop-down list below the port box's text field
constexpr int ApplicationIconId = 1;

// Pages and the activity-log group hold controls of their own; what those controls tell their
// parent (clicks, colours, drawing) is meant for the window.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        // GA_ROOT goes straight to the outermost window, however deeply the panel is nested. The
        // answer is returned as it comes, since for the colour messages it is the brush the
        // control paints with.
        case WM_CTLCOLORBTN: return SendMessageW(GetAncestor(panel, GA_ROOT), message, wParam, lParam);
        default: return DefWindowProcW(panel, message, wParam, lParam);
    }
}

// The classes serve the whole process, and registering the same name a second time would fail,
// hence the static flag. It is set after both registrations have succeeded.
void RegisterClasses(HINSTANCE instance) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW window = {};
    window.cbSize = sizeof window;
    window.lpszClassName = WindowClassName;
    window.hInstance = instance;
    window.lpfnWndProc = DefWindowProcW;                             // replaced per window once its object is known
    window.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour stands in for a class brush as its index plus one, so that index 0 is not
    // taken for "no brush".
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ApplicationIconId), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ApplicationIconId), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    // The copy gives panels the same cursor and background colour as the window, so a page does
    // not stand out from it.
    WNDCLASSEXW panel = window;
    panel.lpszClassName = PanelClassName;
    panel.lpfnWndProc = PanelProc;
    panel.hIcon = nullptr;
    panel.hIconSm = nullptr;
    if (!RegisterClassExW(&window) || !RegisterClassExW(&panel))
        throw std::runtime_error("cannot register the window classes");
    registered = true;
}

int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 96 dots per inch is the Windows setting for 100 percent; it serves when the screen reports
    // nothing usable.
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// The face brush belongs to the system, which is why the destructor does not delete it.
TDefinedWindow::TDefinedWindow(const TWindowDef& definition)
    : FDefinition(definition), FDpi(ScreenDpi()), FFaceBrush(GetSysColorBrush(COLOR_BTNFACE)) {}

TDefinedWindow::~TDefinedWindow() {
    // The window may already have been destroyed through the system, so the handle is checked
    // before it is used.
    if (FHandle != nullptr && IsWindow(FHandle)) {
        // Destroying a window sends it further messages. They must not reach WindowProc now,
        // because the object it would call is being taken apart.
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FHandle);
    }
    // Controls use these fonts without owning them, so the fonts go after the window.
    for (const auto& font : FFonts) DeleteObject(font.second);
    for (HBITMAP picture : FPictures)
        if (picture != nullptr) DeleteObject(picture);
}

// Returns the handle for a face and pixel height, creating it on first use; FFonts owns it until
// the destructor. Equal requests get the same handle, and FitMemoLines depends on that when it
// looks for controls that still have the old font.
HFONT TDefinedWindow::FontFor(const TFontDef& font) {
    const TFontDef& chosen = font.Family != nullptr ? font : FDefinition.Font;
    // A point is 1/72 inch: 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels. FSmaller is
    // taken off only when the window's own font is asked for, so with FSmaller at 1 that font
    // comes out at 11.
    const int height = MulDiv(chosen.PointSize, FDpi, 72) - (font.Family != nullptr ? 0 : FSmaller);
    const auto key = std::make_pair(std::string(chosen.Family), height);
    const auto found = FFonts.find(key);
    if (found != FFonts.end()) return found->second;
    LOGFONTW face = {};
    // A negative height asks for the height of the characters; a positive one would include the
    // leading above them and give smaller letters.
    face.lfHeight = -height;
    face.lfWeight = FW_NORMAL;
    face.lfCharSet = DEFAULT_CHARSET;
    face.lfQuality = DEFAULT_QUALITY;
    const std::wstring family = WideText(chosen.Family);
    // The name field holds LF_FACESIZE characters with the closing zero; a longer family name is
    // cut to fit.
    lstrcpynW(face.lfFaceName, family.c_str(), LF_FACESIZE);
    const HFONT created = CreateFontIndirectW(&face);
    FFonts[key] = created;
    return created;
}

// Makes the window and all its components, or throws runtime_error when a window cannot be
// created. The window stays hidden, as its style lacks WS_VISIBLE, so the later changes of font
// and place are not seen on the screen.
void TDefinedWindow::Create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterClasses(instance);
    // Makes the classes of the progress bar and the status bar known; CreateComponent could not
    // create either without them.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const DWORD style = FDefinition.Dialog ? WS_POPUP | WS_CAPTION | WS_DLGFRAME
                                           : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    const DWORD exStyle = WS_EX_CONTROLPARENT | (FDefinition.Dialog ? WS_EX_DLGMODALFRAME : 0);
    // The table gives the size of the client area. The call widens the rectangle by border and
    // caption, which makes left and top negative, so the outer size is the difference of the
    // edges.
    RECT outer = {0, 0, Scaled(FDefinition.ClientWidth), Scaled(FDefinition.ClientHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    FHandle = CreateWindowExW(exStyle, WindowClassName, WideText(FDefinition.Caption).c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              instance, nullptr);
    if (FHandle == nullptr) throw std::runtime_error("cannot create the window");
    // The object is stored before WindowProc is put in place, so the first message to arrive there
    // finds it. Messages sent during CreateWindowExW itself, WM_CREATE among them, have gone to
    // DefWindowProcW.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TDefinedWindow::WindowProc));
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(FDefinition.Font)), FALSE);

    // Both arrays get one entry per component at once; an entry of FPictures stays null for a
    // component that is not a picture or whose bitmap did not load.
    FControls.assign(static_cast<size_t>(FDefinition.ControlCount), nullptr);
    FPictures.assign(static_cast<size_t>(FDefinition.ControlCount), nullptr);
    // A parent must stand before its children in the table: CreateComponent takes the parent's
    // handle from FControls, which is still null for a later entry, and a child window cannot be
    // created without a parent.
    for (int index = 0; index < FDefinition.ControlCount; ++index) {
        const HWND control = CreateComponent(index);
        if (control == nullptr)
            throw std::runtime_error(std::string("cannot create the component ") + FDefinition.Controls[index].Name);
        FControls[static_cast<size_t>(index)] = control;
        SetUpComponent(index, control);
    }
    // This needs every component to exist with its font set, because it measures memos and
    // replaces fonts throughout the window.
    FitMemoLines();
    ArrangeKeyboardOrder();
    CentreOnScreen();
}

// A memo's stored lines are its line breaks; the windows were laid out for a face in which each of
// them fits its memo. (Trailing blanks hang past the edge without breaking the line.)
bool TDefinedWindow::MemoLinesFit() const {
    for (int index = 0; index < FDefinition.ControlCount; ++index) {
        const TControlDef& c = FDefinition.Controls[index];
        if (c.Kind != TControlKind::Memo || !c.WordWrap) continue;
        const HWND memo = FControls[static_cast<size_t>(index)];
        RECT room = {};
        SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
        const HDC dc = GetDC(memo);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
        bool fits = true;
        const std::string text = c.Text;
        // The condition includes start equal to the size, so an empty text counts as one empty
        // line. For "ab\r\ncd", six characters long, the first pass ends at 2 and goes on at 4;
        // the second ends at 6 and sets start to 8, which ends the loop.
        for (size_t start = 0; start <= text.size() && fits;) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::wstring line = WideText(text.substr(start, end - start));
            while (!line.empty() && line.back() == L' ') line.pop_back();
            SIZE size = {};
            GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
            fits = size.cx <= room.right - room.left;
            start = end + 2;
        }
        // The loop leaves through the flag instead of returning, so that the old font is selected
        // again and the device context released in either case.
        SelectObject(dc, previous);
        ReleaseDC(memo, dc);
        if (!fits) return false;
    }
    return true;
}

// Where the system's face for the window's font is wider than the one the windows were laid out
// for (a stand-in for a face it lacks), the window's font becomes a pixel smaller at a time, at most
// a few, until the memos' lines fit again.
void TDefinedWindow::FitMemoLines() {
    constexpr int MostPixelsSmaller = 3;
    // After three steps the font stays as it is, even if a line is still too wide. A window font
    // of 12 pixels thus never goes below 9.
    while (FSmaller < MostPixelsSmaller && !MemoLinesFit()) {
        // FontFor takes FSmaller into account, so the old handle has to be fetched before the
        // count goes up.
        const HFONT before = FontFor(TFontDef{nullptr, 0});
        ++FSmaller;
        const HFONT after = FontFor(TFontDef{nullptr, 0});
        const std::pair<HFONT, HFONT> change(before, after);
        SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(after), FALSE);
        // The enumeration visits descendants at every depth, so controls on pages and the frame
        // inside a group are reached too.
        EnumChildWindows(
            FHandle,
            [](HWND child, LPARAM fonts) {
                const auto* pair = reinterpret_cast<const std::pair<HFONT, HFONT>*>(fonts);
                // Comparing handles picks out the controls that have the window's font; a control
                // with another font keeps it.
                if (reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)) == pair->first)
                    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(pair->second), TRUE);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&change));
    }
    // Labels were sized when they were created, perhaps in a larger font, so each is measured
    // again. FitLabel itself passes over everything that is not sized to its text.
    for (const HWND control : FControls) FitLabel(control);
}

// Translates one table entry into window class, styles and scaled place, and returns null if the
// system refuses, which Create turns into an exception. Pictures and labels keep the STATIC class
// set at the start.
HWND TDefinedWindow::CreateComponent(int index) {
    const TControlDef& c = FDefinition.Controls[index];
    const HWND parent = c.Parent < 0 ? FHandle : FControls[static_cast<size_t>(c.Parent)];
    DWORD style =
        WS_CHILD | (c.Visible ? WS_VISIBLE : 0) | (c.Enabled ? 0 : WS_DISABLED) | (c.TabOrder >= 0 ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    const wchar_t* className = L"STATIC";
    int height = Scaled(c.Height);
    switch (c.Kind) {
        // An owner-drawn control asks its parent to paint it: WM_DRAWITEM comes to HandleMessage,
        // directly or through PanelProc, and ends in DrawPicture.
        case TControlKind::Picture: style |= SS_OWNERDRAW; break;
        case TControlKind::Panel:
        case TControlKind::GroupBox:
            className = PanelClassName;
            style |= WS_CLIPSIBLINGS;
            // Without this style the Tab key would not step into the controls on the panel.
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        // SS_NOPREFIX shows an ampersand as it stands instead of underlining the next letter;
        // FitLabel measures with the matching flag.
        case TControlKind::Label: style |= SS_NOPREFIX | (c.Centred ? SS_CENTER : SS_LEFT); break;
        case TControlKind::Memo:
        case TControlKind::RichEdit:
            className = c.Kind == TControlKind::Memo ? L"EDIT" : RichEditClass();
            // Enter starts a new line where the user can type, and presses the default button elsewhere.
            style |= ES_MULTILINE | ES_AUTOVSCROLL | (c.ReadOnly ? ES_READONLY : ES_WANTRETURN);
            // A rich-edit box shows its scroll bars when there is something to scroll. (Kept in place
            // while greyed, a horizontal bar hides the last lines under Wine: the box does not
            // count it when it scrolls its caret into view.)
            if (c.ScrollBars) style |= WS_VSCROLL | (c.WordWrap ? 0 : WS_HSCROLL);
            // A multi-line edit control wraps its lines unless it may scroll sideways, so this
            // style is what turns wrapping off.
            if (!c.WordWrap) style |= ES_AUTOHSCROLL;
            if (c.Border) exStyle |= WS_EX_CLIENTEDGE;
            break;
        case TControlKind::Button:
            className = L"BUTTON";
            style |= c.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            break;
        case TControlKind::CheckBox:
            className = L"BUTTON";
            style |= BS_AUTOCHECKBOX;
            break;
        case TControlKind::ComboBox:
            className = L"COMBOBOX";
            style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
            // The height given for a drop-down combo box includes the opened list; the table's
            // height covers the closed box.
            height += Scaled(ComboListHeight);
            break;
        case TControlKind::ProgressBar: className = PROGRESS_CLASSW; break;
        case TControlKind::StatusBar: className = STATUSCLASSNAMEW; break;
    }
    // For a child window the menu argument is its identifier: the component at index 5 gets 1005,
    // and IndexOfId turns that back into 5. A memo is created empty and receives its text in
    // SetUpComponent.
    return CreateWindowExW(exStyle, className, c.Kind == TControlKind::Memo ? L"" : WideText(c.Text).c_str(), style,
                           Scaled(c.Left), Scaled(c.Top), Scaled(c.Width), height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + index)),
                           GetModuleHandleW(nullptr), nullptr);
}

void TDefinedWindow::SetUpComponent(int index, HWND control) {
    const TControlDef& c = FDefinition.Controls[index];
    // The font comes first because FitLabel, further down, measures the text in the font the
    // control has at that moment.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c.Font)), FALSE);
    switch (c.Kind) {
        case TControlKind::Picture:
            // Width and height of 0 without a default-size flag load the bitmap at its own size.
            // On failure the entry is null, and DrawPicture then declines to draw.
            FPictures[static_cast<size_t>(index)] = static_cast<HBITMAP>(
                LoadImageW(GetModuleHandleW(nullptr), WideText(c.Picture).c_str(), IMAGE_BITMAP, 0, 0, 0));
            break;
        // A group is a panel with a frame window inside, so that the panel can hand its controls'
        // messages on to the window. The frame has no identifier and no entry in FControls;
        // IndexOfId answers -1 for it.
        case TControlKind::GroupBox: {
            // The frame with its title, below the group's components.
            const HWND frame = CreateWindowExW(0, L"BUTTON", WideText(c.Text).c_str(),
                                               WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, Scaled(c.Width),
                                               Scaled(c.Height), control, nullptr, GetModuleHandleW(nullptr), nullptr);
            SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c.Font)), FALSE);
            break;
        }
        case TControlKind::Label: FitLabel(control); break;
        case TControlKind::Memo:
            // An edit control keeps its lines apart with CR LF, as the table has them.
            SetWindowTextW(control, WideText(c.Text).c_str());
            LeaveDialogKeysToWindow(control, !c.ReadOnly);
            break;
        case TControlKind::RichEdit:
            LeaveDialogKeysToWindow(control, !c.ReadOnly);
            SendMessageW(control, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);  // the activity log grows all day
            // With no device and a line width of 1, this message switches off wrapping in a
            // rich-edit box.
            if (!c.WordWrap) SendMessageW(control, EM_SETTARGETDEVICE, 0, 1);
            if (c.ParentBackground) SendMessageW(control, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
            break;
        case TControlKind::Button:
            if (c.Default) FDefaultButton = control;
            break;
        case TControlKind::CheckBox:
            SendMessageW(control, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case TControlKind::ProgressBar: SendMessageW(control, PBM_SETRANGE32, c.RangeMin, c.RangeMax); break;
        case TControlKind::StatusBar: {
            FStatusBar = control;
            // The status bar wants the right edge of each part, not its width, and -1 for a part
            // that runs to the end. Scaled widths of 100, 150 and 80 become the edges 100, 250 and
            // -1.
            std::vector<int> edges;
            int edge = 0;
            for (int panel = 0; panel < FDefinition.StatusPanelCount; ++panel) {
                edge += Scaled(FDefinition.StatusPanels[panel].Width);
                edges.push_back(panel + 1 < FDefinition.StatusPanelCount ? edge : -1);
            }
            SendMessageW(control, SB_SETMINHEIGHT, static_cast<WPARAM>(Scaled(c.Height)), 0);
            SendMessageW(control, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
            for (int panel = 0; panel < FDefinition.StatusPanelCount; ++panel)
                SendMessageW(control, SB_SETTEXTW, static_cast<WPARAM>(panel),
                             reinterpret_cast<LPARAM>(WideText(FDefinition.StatusPanels[panel].Text).c_str()));
            // The new least height takes effect only when the bar handles a WM_SIZE.
            SendMessageW(control, WM_SIZE, 0, 0);
            break;
        }
        default: break;
    }
}

// The keyboard order of the definition: among the components of one parent, the first in the
// order stands on top. A page or group takes the place of its first component.
void TDefinedWindow::ArrangeKeyboardOrder() {
    const int count = FDefinition.ControlCount;
    std::vector<int> order(static_cast<size_t>(count), -1);
    for (int index = 0; index < count; ++index) {
        const int own = FDefinition.Controls[index].TabOrder;
        if (own < 0) continue;
        // Carries the number up through all parents, each keeping the smallest it sees. If a page
        // at index 0 holds component 1 with place 4 and component 2 with place 3, order becomes 3,
        // 4, 3.
        for (int at = index; at >= 0; at = FDefinition.Controls[at].Parent) {
            int& place = order[static_cast<size_t>(at)];
            if (place < 0 || own < place) place = own;
        }
    }
    std::vector<int> ordered;
    for (int index = 0; index < count; ++index)
        if (order[static_cast<size_t>(index)] >= 0) ordered.push_back(index);
    // Equal numbers keep their table order. In the example the sequence is 0, 2, 1; the page
    // shares the 3 with its first component, which does no harm because they are not siblings.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](int a, int b) { return order[static_cast<size_t>(a)] < order[static_cast<size_t>(b)]; });
    std::map<int, HWND> lastOfParent;
    for (const int index : ordered) {
        const int parent = FDefinition.Controls[index].Parent;
        const auto last = lastOfParent.find(parent);
        // The first component of each parent goes to the top, and each later one directly beneath
        // the sibling placed before it. In the example component 2 goes to the top of the page and
        // component 1 below it.
        const HWND after = last == lastOfParent.end() ? HWND_TOP : last->second;
        SetWindowPos(FControls[static_cast<size_t>(index)], after, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        lastOfParent[parent] = FControls[static_cast<size_t>(index)];
    }
}

void TDefinedWindow::CentreOnScreen() {
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT outer = {};
    GetWindowRect(FHandle, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    // The work area leaves out the task bar, and its origin need not be 0, so it is added back. A
    // window 800 wide in an area from 0 to 1920 starts at (1920 - 800) / 2 = 560.
    SetWindowPos(FHandle, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// An index has a meaning only within its own table, so the definition is compared by address and a
// mismatch throws logic_error. The index itself must be valid: a -1 from ControlIndex must be
// dealt with by the caller.
HWND TDefinedWindow::ControlOf(const TWindowDef& definition, int index) const {
    if (&definition != &FDefinition)
        throw std::logic_error(std::string("a component of ") + definition.Name + " asked of " + FDefinition.Name);
    return FControls[static_cast<size_t>(index)];
}

// Identifiers outside the table's range give -1, among them the 0 of a window that was created
// without one.
int TDefinedWindow::IndexOfId(int id) const {
    const int index = id - FirstControlId;
    return index >= 0 && index < FDefinition.ControlCount ? index : -1;
}

// Left and top are in the table's units, counted from the parent's client area; size and stacking
// order stay.
void TDefinedWindow::MoveControl(HWND control, int left, int top) {
    SetWindowPos(control, nullptr, Scaled(left), Scaled(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sizes a label to its present text and font, keeping its top left corner. It has to run again
// after either changes; a label of fixed size is left alone.
void TDefinedWindow::FitLabel(HWND label) {
    const int index = IndexOfId(GetDlgCtrlID(label));
    if (index < 0 || !FDefinition.Controls[index].AutoSize) return;
    const std::wstring text = WideText(ControlText(label));
    const HDC dc = GetDC(label);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT box = {0, 0, 0, 0};
    // DT_CALCRECT only computes the rectangle and draws nothing.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, box.right, box.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

// The height is in the table's units, while the width always comes from the definition. Resizing
// sends WM_SIZE, through which HandleMessage moves the status bar.
void TDefinedWindow::SetClientHeight(int height) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_EXSTYLE));
    RECT outer = {0, 0, Scaled(FDefinition.ClientWidth), Scaled(height)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    SetWindowPos(FHandle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The status bar has moved to the new bottom edge; the whole window shows afresh.
    RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Pictures are drawn at their own size; a transparent one lets the window's colour through
// wherever it has the colour of its bottom-left pixel.
bool TDefinedWindow::DrawPicture(const DRAWITEMSTRUCT& item) {
    // False tells HandleMessage that nothing was drawn, so that the message gets its default
    // handling.
    const int index = IndexOfId(static_cast<int>(item.CtlID));
    if (index < 0 || FPictures[static_cast<size_t>(index)] == nullptr) return false;
    const HBITMAP picture = FPictures[static_cast<size_t>(index)];
    BITMAP size = {};
    GetObjectW(picture, sizeof size, &size);
    FillRect(item.hDC, &item.rcItem, FFaceBrush);
    const HDC source = CreateCompatibleDC(item.hDC);
    const HGDIOBJ oldSource = SelectObject(source, picture);
    const int x = item.rcItem.left, y = item.rcItem.top, w = size.bmWidth, h = size.bmHeight;
    if (!FDefinition.Controls[index].Transparent) {
        BitBlt(item.hDC, x, y, w, h, source, 0, 0, SRCCOPY);
    } else {
        // A mask, white where the picture has the see-through colour; then invert, and, invert
        // leaves the background there and the picture everywhere else.
        const HDC maskDc = CreateCompatibleDC(item.hDC);
        const HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
        const HGDIOBJ oldMask = SelectObject(maskDc, mask);
        // When colours are copied into a one-bit bitmap, pixels equal to the source's background
        // colour become white and all others black. The background colour is therefore set to that
        // of the bottom-left pixel.
        SetBkColor(source, GetPixel(source, 0, h - 1));
        BitBlt(maskDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
        // On the way back to colour, white bits take the target's background colour and black bits
        // its text colour. White and black are set so that the mask keeps or clears every bit.
        const COLORREF oldBack = SetBkColor(item.hDC, RGB(255, 255, 255));
        const COLORREF oldText = SetTextColor(item.hDC, RGB(0, 0, 0));
        // With background C0 and picture 0F, the first step gives CF. Where the mask is white CF
        // stays, and the last step returns C0; where it is black the value becomes 00, and the
        // last step gives 0F.
        BitBlt(item.hDC, x, y, w, h, source, 0, 0, SRCINVERT);
        BitBlt(item.hDC, x, y, w, h, maskDc, 0, 0, SRCAND);
        BitBlt(item.hDC, x, y, w, h, source, 0, 0, SRCINVERT);
        SetBkColor(item.hDC, oldBack);
        SetTextColor(item.hDC, oldText);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(maskDc, oldMask);
        DeleteObject(mask);
        DeleteDC(maskDc);
    }
    SelectObject(source, oldSource);
    DeleteDC(source);
    return true;
}

LRESULT TDefinedWindow::ParentColours(HDC dc) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(FFaceBrush);
}

LRESULT TDefinedWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC:  // labels, check boxes, the group's frame and the read-only memos
            return ParentColours(reinterpret_cast<HDC>(wParam));
        case WM_DRAWITEM:
            if (DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            break;
        case WM_SIZE:
            // The bar works out its new place from its parent and ignores the values in the
            // message.
            if (FStatusBar != nullptr) SendMessageW(FStatusBar, WM_SIZE, 0, 0);
            break;
        case WM_ACTIVATE:
            // As a dialog box does: the focus leaves with the window (to a message box, another
            // program) and comes back to the same component.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                // IsChild is false for the window itself, so only a component is remembered.
                if (focus != nullptr && IsChild(FHandle, focus)) FLastFocus = focus;
            } else if (FLastFocus != nullptr && IsWindowVisible(FLastFocus) && IsWindowEnabled(FLastFocus)) {
                SetFocus(FLastFocus);
                // The default handling would give the focus to the window itself and undo the line
                // above. It does run when the remembered component is now hidden or disabled.
                return 0;
            }
            break;
        case DM_GETDEFID:  // asked by the dialog manager when Enter is pressed
            if (FDefaultButton != nullptr) return DefaultButtonAnswer(FDefaultButton);
            break;
        default: break;
    }
    return DefaultHandling(message, wParam, lParam);
}

LRESULT TDefinedWindow::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(FHandle, message, wParam, lParam);
}

LRESULT CALLBACK TDefinedWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The user data of the window is reserved for this pointer; storing anything else there would
    // break every later message.
    auto* self = reinterpret_cast<TDefinedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}
