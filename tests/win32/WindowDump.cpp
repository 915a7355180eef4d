// Builds the Windows wizard's two windows as the program does (the main window after its creation
// handler, on page 1) without showing them, and prints what the system says about every component
// as JSON: class, parent, place, text, font, style and state. check_windows_against_ui.py holds
// this against the window definitions. Run under Wine with a display.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The common controls' declarations need the system's first.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wizard/win32/ControlTable.h"
#include "wizard/win32/Unit1.h"
#include "wizard/win32/Unit2.h"
#include "wizard/win32/Win32HostServices.h"
#include "wizard/win32/Win32Text.h"

namespace {

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, 0xE9 would be negative: it would pass as a control character and
        // print with its sign extended to eight digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Six characters of escape and the terminator fit in eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return ByteText(name);
}

// The window itself is tested first because it is no entry in its own table. A control whose id
// the table lacks, such as a helper child inside a component, comes out as "?".
std::string NameOf(const TDefinedWindow& window, HWND control) {
    if (control == window.Handle()) return "window";
    const int index = window.IndexOfId(GetDlgCtrlID(control));
    return index < 0 ? "?" : window.Definition().Controls[index].Name;
}

// Returns a finished JSON value: an object, or a bare null when the control reports no font, which
// is how Windows says it draws with the system font. A negative height measures the characters, a
// positive one the whole cell.
std::string FontOf(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW face = {};
    if (font == nullptr || GetObjectW(font, sizeof face, &face) == 0) return "null";
    return "{\"face\": " + Json(ByteText(face.lfFaceName)) + ", \"height\": " + std::to_string(face.lfHeight) + "}";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// What a component shows: the group's title stands on its frame, a status bar's in its sections.
std::string ShownText(HWND control, TControlKind kind) {
    // The group box is a container here, and its title belongs to the Button child that draws the
    // frame.
    if (kind == TControlKind::GroupBox) return ControlText(FindWindowExW(control, nullptr, L"Button", nullptr));
    return ControlText(control);
}

// Adds the members that only some kinds have. Each piece starts with its own comma, so Dump can
// append the result straight after "vscroll"; other kinds yield an empty string.
std::string Extras(HWND control, TControlKind kind) {
    std::string out;
    if (kind == TControlKind::ComboBox) {
        out += ", \"items\": [";
        const auto count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            // The reported length leaves out the terminator that CB_GETLBTEXT also writes. For
            // "COM" it is 3, the buffer holds 4, and the copy returns 3, which trims the string
            // back.
            std::wstring text(static_cast<size_t>(SendMessageW(control, CB_GETLBTEXTLEN, item, 0)) + 1, L'\0');
            text.resize(
                static_cast<size_t>(SendMessageW(control, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
            out += (item ? ", " : "") + Json(ByteText(text));
        }
        out += "]";
    }
    if (kind == TControlKind::Memo || kind == TControlKind::RichEdit) {
        // The formatting rectangle is the area text is laid out in, without borders or scroll
        // bars. With the line count, which includes wrapped lines, it lets the reader judge
        // whether the text fits.
        RECT room = {};
        SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
        out += ", \"lines\": " + std::to_string(SendMessageW(control, EM_GETLINECOUNT, 0, 0)) +
               ", \"room\": " + std::to_string(room.bottom - room.top);
    }
    if (kind == TControlKind::ProgressBar) {
        // TRUE asks for the low limit and FALSE for the high one.
        out += ", \"range\": [" + std::to_string(SendMessageW(control, PBM_GETRANGE, TRUE, 0)) + ", " +
               std::to_string(SendMessageW(control, PBM_GETRANGE, FALSE, 0)) + "]";
    }
    if (kind == TControlKind::StatusBar) {
        int edges[8] = {};
        // Returns the number of sections and fills in their right edges; an edge of -1 means the
        // section runs to the end of the bar.
        const auto parts = static_cast<int>(SendMessageW(control, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)));
        out += ", \"sections\": [";
        for (int part = 0; part < parts; ++part) {
            // Only the low word is the length; the high word carries the section's drawing style.
            std::wstring text(static_cast<size_t>(LOWORD(SendMessageW(control, SB_GETTEXTLENGTHW, part, 0))) + 1,
                              L'\0');
            SendMessageW(control, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
            text.resize(text.size() - 1);
            out += std::string(part ? ", " : "") + "{\"right\": " + std::to_string(edges[part]) +
                   ", \"text\": " + Json(ByteText(text)) + "}";
        }
        out += "]";
    }
    return out;
}

// The components that take the keyboard focus with Tab, in the order Tab visits them.
void KeyboardOrder(const TDefinedWindow& window, HWND parent, std::vector<std::string>& order) {
    // Siblings are walked from the top of the Z order, which is also the order Tab follows.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (style & WS_TABSTOP) order.push_back(NameOf(window, child));
        // The dialog manager enters a container only if it has this style, so children of other
        // containers are left out.
        if (GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) KeyboardOrder(window, child, order);
    }
}

void Dump(const TDefinedWindow& window, bool last) {
    const HWND handle = window.Handle();
    const TWindowDef& definition = window.Definition();
    RECT client = {}, outer = {}, area = {};
    GetClientRect(handle, &client);
    GetWindowRect(handle, &outer);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    // Compares doubled centres to avoid halving. A window 501 wide in a work area of 1024 sits at
    // 261 to 762: the sums are 1023 and 1024, and the tolerance of 1 accepts the odd pixel.
    const bool centred = std::abs((outer.left + outer.right) - (area.left + area.right)) <= 1 &&
                         std::abs((outer.top + outer.bottom) - (area.top + area.bottom)) <= 1;
    std::printf("  %s: {\n", Json(definition.Name).c_str());
    std::printf("    \"caption\": %s, \"client\": [%ld, %ld], \"font\": %s, \"centred\": %s,\n",
                Json(ControlText(handle)).c_str(), client.right, client.bottom, FontOf(handle).c_str(),
                Bool(centred).c_str());
    std::printf("    \"sizable\": %s, \"system_menu\": %s, \"minimize\": %s, \"maximize\": %s,\n",
                Bool(style & WS_THICKFRAME).c_str(), Bool(style & WS_SYSMENU).c_str(),
                Bool(style & WS_MINIMIZEBOX).c_str(), Bool(style & WS_MAXIMIZEBOX).c_str());
    std::vector<std::string> order;
    KeyboardOrder(window, handle, order);
    std::printf("    \"keyboard_order\": [");
    for (size_t i = 0; i < order.size(); ++i) std::printf("%s%s", i ? ", " : "", Json(order[i]).c_str());
    std::printf("],\n    \"components\": [\n");
    for (int index = 0; index < definition.ControlCount; ++index) {
        const TControlDef& c = definition.Controls[index];
        const HWND control = window.ControlAt(index);
        const HWND parent = GetParent(control);
        RECT place = {};
        GetWindowRect(control, &place);
        // Screen coordinates become relative to the parent's client area, the two corners being
        // converted as two points. With that area's origin at (100, 80), a control at (110, 100)
        // is reported at (10, 20).
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
        // The style bit tells whether the component itself is visible. IsWindowVisible would also
        // ask its parents, and would answer no for everything in a window that is not shown.
        const LONG_PTR own = GetWindowLongPtrW(control, GWL_STYLE);
        const LONG_PTR ownEx = GetWindowLongPtrW(control, GWL_EXSTYLE);
        // Low style bits and button messages mean different things to different classes, so the
        // checked and read-only states are reported only for kinds that have them.
        const bool checkable = c.Kind == TControlKind::CheckBox;
        std::printf(
            "      {\"name\": %s, \"class\": %s, \"parent\": %s, \"place\": [%ld, %ld, %ld, %ld], \"text\": %s, "
            "\"font\": %s, \"visible\": %s, \"enabled\": %s, \"checked\": %s, \"read_only\": %s, \"border\": %s, "
            "\"hscroll\": %s, \"vscroll\": %s%s}%s\n",
            Json(c.Name).c_str(), Json(ClassOf(control)).c_str(), Json(NameOf(window, parent)).c_str(), place.left,
            place.top, place.right - place.left, place.bottom - place.top, Json(ShownText(control, c.Kind)).c_str(),
            FontOf(control).c_str(), Bool(own & WS_VISIBLE).c_str(), Bool(!(own & WS_DISABLED)).c_str(),
            Bool(checkable && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED).c_str(),
            Bool(own & ES_READONLY && (c.Kind == TControlKind::Memo || c.Kind == TControlKind::RichEdit)).c_str(),
            Bool((ownEx & WS_EX_CLIENTEDGE) || (own & WS_BORDER)).c_str(), Bool(own & WS_HSCROLL).c_str(),
            Bool(own & WS_VSCROLL).c_str(), Extras(control, c.Kind).c_str(),
            index + 1 < definition.ControlCount ? "," : "");
    }
    std::printf("    ]\n  }%s\n", last ? "" : ",");
}

}  // namespace

// Prints one JSON object with a member for each window and returns 0, or 1 with a message on
// stderr if an exception is caught.
int main() {
    TWin32HostServices host;
    // Registered before either form is built, since TForm2 is not handed the host directly.
    SetHostServices(&host);
    int status = 0;
    try {
        // Both windows are built before anything is printed, so a failed construction leaves
        // stdout empty instead of holding half an object.
        TForm1 form1(host);
        TForm2 form2;
        std::printf("{\n");
        Dump(form1, false);
        Dump(form2, true);
        std::printf("}\n");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "cannot build the windows: %s\n", failure.what());
        status = 1;
    }
    // The forms are already destroyed at the end of the try block, and the host still exists, so
    // the registered pointer never dangles.
    SetHostServices(nullptr);
    return status;
}
