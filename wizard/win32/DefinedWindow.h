// A top-level window built from its definition: the window itself with its caption, border, size
// and font, and every component of the control table as a Win32 control. Code that derives from it
// adds behaviour only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wizard/win32/ControlIds.h"
#include "wizard/win32/ControlTable.h"

class TDefinedWindow {
public:
    explicit TDefinedWindow(const TWindowDef& definition);
    virtual ~TDefinedWindow();
    TDefinedWindow(const TDefinedWindow&) = delete;
    TDefinedWindow& operator=(const TDefinedWindow&) = delete;

    HWND Handle() const { return FHandle; }
    const TWindowDef& Definition() const { return FDefinition; }
    // The component of a window's control-id enum (ControlIds.h), whose names the compiler checks;
    // the enum must be this window's.
    template <typename TControlId>
    HWND Control(TControlId component) const {
        return ControlOf(DefinitionOf(component), static_cast<int>(component));
    }
    // The component at that index of the table, for code that walks every component.
    HWND ControlAt(int index) const { return ControlOf(FDefinition, index); }
    // The component index of a control identifier; -1 for none of this window.
    int IndexOfId(int id) const;

    // Pixels of the definition in pixels of this screen (the definitions were made at 96 dpi).
    int Scaled(int pixels) const { return MulDiv(pixels, FDpi, 96); }

    void MoveControl(HWND control, int left, int top);
    // A label marked to size itself takes the size of its text.
    void FitLabel(HWND label);
    // The window keeps its width; its client area becomes this high (in pixels of the definition).
    void SetClientHeight(int height);

protected:
    // Creates the window, hidden, and its components. Called by the derived class's constructor,
    // so that the messages of the creation already reach its HandleMessage.
    void Create();
    // The derived window's own messages; the default handles colours, pictures and the status bar.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The system's handling, for what the window does not handle itself.
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND ControlOf(const TWindowDef& definition, int index) const;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HFONT FontFor(const TFontDef& font);
    bool MemoLinesFit() const;
    void FitMemoLines();
    HWND CreateComponent(int index);
    void SetUpComponent(int index, HWND control);
    void ArrangeKeyboardOrder();
    void CentreOnScreen();
    bool DrawPicture(const DRAWITEMSTRUCT& item);
    LRESULT ParentColours(HDC dc);

    const TWindowDef& FDefinition;
    HWND FHandle = nullptr;
    int FDpi = 96;
    std::vector<HWND> FControls;
    std::map<std::pair<std::string, int>, HFONT> FFonts;  // by face and height in pixels
    int FSmaller = 0;                // pixels taken off the window's own font so that the memos' lines fit
    std::vector<HBITMAP> FPictures;  // by component index; null for other kinds
    HBRUSH FFaceBrush;
    HWND FStatusBar = nullptr;
    HWND FDefaultButton = nullptr;  // the button Enter presses
    HWND FLastFocus = nullptr;      // the component that had the focus when the window was left
};
