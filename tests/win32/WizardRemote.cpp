/*
 * Drives the wizard's process from outside with window messages. The constructor starts it and
 * finds its main window; Component then turns a designer name into a child window's handle, on
 * which the readers and the input methods work. Questions are sent with a time limit, while clicks
 * and keys are posted and followed by a short sleep, so a caller that needs their effect waits for
 * it with WaitUntil or Answer. A check that fails throws std::runtime_error, which ends the
 * scenario.
 */
#include "WizardRemote.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "wizard/win32/ControlTable.h"

namespace {

constexpr DWORD PollMs = 20;
constexpr UINT ReplyLimitMs = 5000;  // a window that does not answer a message in this time hangs

// Each unit up to 0xFF becomes the byte of the same value, not UTF-8: U+00E9 gives the single byte
// E9, and U+20AC gives '?'. Texts to compare with must be written in that form.
std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

// The buffer starts zeroed, so a window that has gone gives an empty name, which matches no class
// looked for here.
std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// The text of a window of another program, asked of the window itself.
std::string RemoteText(HWND window) {
    DWORD_PTR length = 0;
    // Sent as a message because GetWindowTextW does not fetch the text of a control in another
    // process.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, ReplyLimitMs, &length))
        throw std::runtime_error("a window of the wizard does not answer");
    // WM_GETTEXT counts the terminating null in the buffer size but not in its result: a length of
    // 5 needs 6 places and copies 5.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        ReplyLimitMs, &copied);
    text.resize(copied);
    return Narrow(text);
}

struct TSearch {
    DWORD Process;
    std::string Title;
    std::string Class;
    HWND Found;
};

// TRUE goes on to the next window and FALSE stops at the first match. Process, visibility, class
// and title must all agree, so a hidden window of the wizard is passed over.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search.Process || !IsWindowVisible(window) || ClassOf(window) != search.Class) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (Narrow(title) != search.Title) return TRUE;
    search.Found = window;
    return FALSE;
}

HWND FindTopLevel(DWORD process, const std::string& title, const std::string& windowClass) {
    TSearch search = {process, title, windowClass, nullptr};
    // The return value says nothing of use, since stopping at a match also returns FALSE; Found
    // stays null when no window matched.
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

struct TChildSearch {
    int Id;
    HWND Found;
};

// EnumChildWindows also visits nested children, so a component inside a panel is found as well.
BOOL CALLBACK MatchChild(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TChildSearch*>(data);
    if (GetDlgCtrlID(window) != search.Id) return TRUE;
    search.Found = window;
    return FALSE;
}

// Joins the texts of the static controls with LF and skips empty ones: "A", "" and "B" give
// "A\nB".
BOOL CALLBACK CollectStaticText(HWND window, LPARAM data) {
    if (ClassOf(window) == "Static") {
        const std::string text = RemoteText(window);
        auto& all = *reinterpret_cast<std::string*>(data);
        if (!text.empty()) all += (all.empty() ? "" : "\n") + text;
    }
    return TRUE;
}

// The positive height asks GetDIBits for the bottom row first, the order in which a BMP file
// stores its rows. The bitmap must not be selected into a device context at this time.
void WriteBitmap(const std::string& path, HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<DWORD>(height));
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // With 24 bits per pixel there is no colour table, so the pixels follow the two headers
    // directly, at 14 + 40 = 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + path);
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
}

}  // namespace

void Expect(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

TWizardRemote::TWizardRemote(const std::string& program, const std::string& screenshotFolder)
    : FScreenshotFolder(screenshotFolder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // The quotes keep a path with blanks together, as CreateProcessA takes the program from the
    // command line when its first argument is null.
    std::string commandLine = "\"" + program + "\"";
    const DWORD started = GetTickCount();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &FProcess))
        throw std::runtime_error("cannot start " + program);
    WaitUntil(
        [&] {
            FMainWindow = FindTopLevel(FProcess.dwProcessId, Form1Definition.Caption, "KavrinWindow");
            return FMainWindow != nullptr;
        },
        30000, "the main window to show");
    // The window shows, then paints before its message loop runs; once it answers a message the
    // first page has been painted.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(FMainWindow, WM_NULL, 0, 0, SMTO_NORMAL, ReplyLimitMs, &ignored);
    // The unsigned difference stays right when the tick count wraps. It includes up to PollMs of
    // delay in noticing the window.
    FStartUpMs = GetTickCount() - started;
}

TWizardRemote::~TWizardRemote() {
    if (Running()) {
        // The killed program gets exit code 99. TerminateProcess returns before the process is
        // gone, hence the wait.
        TerminateProcess(FProcess.hProcess, 99);
        WaitForSingleObject(FProcess.hProcess, 5000);
    }
    CloseHandle(FProcess.hThread);
    CloseHandle(FProcess.hProcess);
}

// A control's identifier is FirstControlId plus its index in Form1Definition, so this program and
// the wizard must be built from the same table. Throws rather than returning null, so callers use
// the handle unchecked.
HWND TWizardRemote::Component(const char* name) const {
    const int index = ControlIndex(Form1Definition, name);
    Expect(index >= 0, std::string("the main window has no component ") + name);
    TChildSearch search = {FirstControlId + index, nullptr};
    EnumChildWindows(FMainWindow, MatchChild, reinterpret_cast<LPARAM>(&search));
    Expect(search.Found != nullptr, std::string("component ") + name + " is missing from the window");
    return search.Found;
}

std::string TWizardRemote::Text(const char* name) const {
    std::string text = RemoteText(Component(name));
    // Rich-text boxes may end their lines with CR alone: one line end, LF, for the checks.
    std::string lines;
    // CR LF and a lone CR both become one LF: "a\r\nb\rc" gives "a\nb\nc".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines.push_back(text[i]);
        }
    }
    return lines;
}

bool TWizardRemote::Enabled(const char* name) const { return IsWindowEnabled(Component(name)) != FALSE; }
// IsWindowVisible also looks at the parents, so a control on a hidden panel counts as not visible.
bool TWizardRemote::Visible(const char* name) const { return IsWindowVisible(Component(name)) != FALSE; }

bool TWizardRemote::Checked(const char* name) const {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(Component(name), BM_GETCHECK, 0, 0, SMTO_NORMAL, ReplyLimitMs, &state);
    // The third, indeterminate state of a check box counts as not checked.
    return state == BST_CHECKED;
}

// atoi stops at the percent sign; a label without a leading number gives 0.
int TWizardRemote::Percent() const { return std::atoi(Text("Label7").c_str()); }

void TWizardRemote::Click(const char* name) {
    const HWND component = Component(name);
    // A message can be posted to a hidden or disabled window too, so both states are checked
    // first.
    Expect(IsWindowVisible(component) != FALSE, std::string(name) + " is not shown, so it cannot be clicked");
    Expect(IsWindowEnabled(component) != FALSE, std::string(name) + " is disabled, so it cannot be clicked");
    // Posted, as a click is: the handler may run a whole procedure loop before it returns.
    PostMessageW(component, BM_CLICK, 0, 0);
    Sleep(100);
}

void TWizardRemote::Type(const char* name, const std::string& text) {
    // Looks only at direct children of the component, for the text field that a combo box holds.
    const HWND field = FindWindowExW(Component(name), nullptr, L"Edit", nullptr);
    Expect(field != nullptr, std::string(name) + " has no text field");
    for (const char c : text) {
        // The cast keeps a byte above 0x7F from being sign-extended into a huge character code.
        // The 1 is the repeat count.
        PostMessageW(field, WM_CHAR, static_cast<unsigned char>(c), 1);
        Sleep(20);
    }
    Sleep(100);
}

// Posted, so that the call returns even if the wizard opens a message box in reply, which Answer
// can then deal with.
void TWizardRemote::CloseFromTitleBar() { PostMessageW(FMainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }

// GetFocus knows only the caller's own thread, so the focus is asked of the wizard's first thread,
// which must be the one that owns its windows. Without a focus, keys go to the main window.
HWND TWizardRemote::FocusWindow() const {
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(FProcess.dwThreadId, &thread) || thread.hwndFocus == nullptr) return FMainWindow;
    return thread.hwndFocus;
}

void TWizardRemote::Key(WORD virtualKey) {
    const HWND target = FocusWindow();
    // The scan code belongs in bits 16 to 23 and the repeat count in the low word: scan code 0x0F
    // gives 0x000F0001.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(target, WM_KEYDOWN, virtualKey, scan | 1);
    // Bits 30 and 31 say that the key was down and is now released.
    PostMessageW(target, WM_KEYUP, virtualKey, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    // Handled once the window answers a message sent after them.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(FMainWindow, WM_NULL, 0, 0, SMTO_NORMAL, ReplyLimitMs, &ignored);
    Sleep(100);
}

void TWizardRemote::TypeAtFocus(const std::string& text) {
    // Looked up once: the whole text goes to this window even if the focus moves meanwhile.
    const HWND target = FocusWindow();
    for (const char c : text) {
        PostMessageW(target, WM_CHAR, static_cast<unsigned char>(c), 1);
        Sleep(20);
    }
    Sleep(100);
}

std::string TWizardRemote::Focused() const {
    const HWND focus = FocusWindow();
    // A component's own parts (the port box's text field, whose identifier may equal a component's)
    // count as the component: a component stands in the parent its definition gives it.
    for (HWND window = focus; window != nullptr && window != FMainWindow; window = GetParent(window)) {
        const int index = GetDlgCtrlID(window) - FirstControlId;
        if (index < 0 || index >= Form1Definition.ControlCount) continue;
        const int parent = Form1Definition.Controls[index].Parent;
        const HWND parentWindow = GetParent(window);
        // A negative Parent means directly on the main window. If a nested text field's identifier
        // gives index 1, and Controls[1] has Parent -1, the field's real parent is not the main
        // window, so the walk goes on up to the box that holds it.
        if (parent < 0 ? parentWindow == FMainWindow : GetDlgCtrlID(parentWindow) == FirstControlId + parent)
            return Form1Definition.Controls[index].Name;
    }
    return "";
}

HWND TWizardRemote::FindMessageBox(const std::string& title) const {
    // "#32770" is the system's window class for dialogs, message boxes included.
    return FindTopLevel(FProcess.dwProcessId, title, "#32770");
}

void TWizardRemote::Answer(const std::string& title, const std::string& text, int button, const char* screenshot) {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindMessageBox(title)) != nullptr; }, 30000, "a message box titled '" + title + "'");
    Sleep(200);  // let it paint before the screenshot
    std::string shown;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&shown));
    Expect(shown == text, "the message box '" + title + "' says '" + shown + "', expected '" + text + "'");
    if (screenshot != nullptr) Screenshot(screenshot, box);
    // A message box's buttons carry the result codes as identifiers, so button is a value such as
    // IDYES.
    const HWND answer = GetDlgItem(box, button);
    Expect(answer != nullptr, "the message box '" + title + "' lacks the button to answer with");
    PostMessageW(answer, BM_CLICK, 0, 0);
    // Waits for this very window to go, so that a following Answer with the same title cannot pick
    // it up again.
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000, "the message box to go");
    Sleep(100);
}

void TWizardRemote::WaitUntil(const std::function<bool()>& condition, DWORD limitMs, const std::string& description) {
    const DWORD start = GetTickCount();
    // The condition is tested before the time and the process, so one that already holds succeeds
    // without a sleep, even if the program has just ended. The unsigned difference survives a
    // wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (!condition()) {
        if (GetTickCount() - start > limitMs)
            throw std::runtime_error("waited " + std::to_string(limitMs / 1000) + " s in vain for " + description);
        if (FProcess.hProcess != nullptr && !Running())
            throw std::runtime_error("the wizard ended while waiting for " + description);
        Sleep(PollMs);
    }
}

void TWizardRemote::Screenshot(const std::string& name, HWND box) {
    // What was asked of the window shows once it has handled its messages and painted.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(FMainWindow, WM_NULL, 0, 0, SMTO_NORMAL, ReplyLimitMs, &ignored);
    Sleep(500);
    // The client area: without a window manager there is no title bar to show.
    RECT area = {};
    GetClientRect(FMainWindow, &area);
    // Moves the rectangle's two corners from client to screen coordinates, in which the box's
    // rectangle is given too.
    MapWindowPoints(FMainWindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    if (box != nullptr) {
        RECT boxArea = {};
        GetWindowRect(box, &boxArea);
        // The box may reach beyond the window: 100..500 and 450..620 give 100..620.
        UnionRect(&area, &area, &boxArea);
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC copy = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(copy, bitmap);
    // Copied from the screen itself, so whatever covers the window is in the picture too.
    BitBlt(copy, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits in WriteBitmap needs the bitmap out of the device context.
    SelectObject(copy, previous);
    WriteBitmap(FScreenshotFolder + "\\" + name + ".bmp", copy, bitmap, width, height);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
}

// A wait of 0 ms only asks: the process handle is signalled once the process has ended.
bool TWizardRemote::Running() const { return WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT; }

DWORD TWizardRemote::WaitForExit(DWORD limitMs) {
    if (WaitForSingleObject(FProcess.hProcess, limitMs) != WAIT_OBJECT_0)
        throw std::runtime_error("the wizard is still running " + std::to_string(limitMs) + " ms later");
    DWORD code = 0;
    // Read only after the end, as a running process reports STILL_ACTIVE instead of an exit code.
    GetExitCodeProcess(FProcess.hProcess, &code);
    return code;
}
