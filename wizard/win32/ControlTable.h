// The windows as data: every component of a window definition (resources/Unit1.ui, Unit2.ui) with
// its kind, parent, place, text, font, keyboard order and settings. The table is generated from
// the definitions at build time (MakeControlTable.py); the windows are created from it.
#pragma once

enum class TControlKind {
    Picture,      // a bitmap of the program's resources
    Panel,        // a page: a plain container on the window's background
    Label,        // static text
    Memo,         // read-only multi-line text without a border, on the parent's background
    RichEdit,     // rich-text box
    Button,       // push button
    CheckBox,     // check box
    ComboBox,     // drop-down list with an editable text field
    ProgressBar,  // progress bar
    GroupBox,     // framed group with a title
    StatusBar,    // status bar with panels, docked to the bottom edge
};

// A font as the definition names it; a null Family means the window's own font.
struct TFontDef {
    const char* Family;
    int PointSize;
};

struct TStatusPanelDef {
    const char* Text;
    int Width;  // the least width; the last panel reaches to the right edge
};

struct TControlDef {
    const char* Name;  // the designer name: Button2, Panel3, RichEdit1
    TControlKind Kind;
    int Parent;  // index of the parent in the same table; -1: the window's client area
    int Left;
    int Top;
    int Width;
    int Height;
    // Caption, title or text; a memo's lines joined by CR LF, trailing blanks kept.
    const char* Text;
    TFontDef Font;
    int TabOrder;  // place in the keyboard order; -1: no tab stop (also for what never takes the focus)
    bool Visible;
    bool Enabled;
    bool Checked;           // check boxes
    bool ReadOnly;          // memos and rich-text boxes
    bool Border;            // memos and rich-text boxes: a sunken frame
    bool ScrollBars;        // memos and rich-text boxes: horizontal and vertical, as needed
    bool WordWrap;          // memos and rich-text boxes: long lines wrap at the right edge
    bool ParentBackground;  // drawn on the colour of the parent
    bool AutoSize;          // labels: sized to their text
    bool Centred;           // labels: text centred in a fixed box
    const char* Picture;    // pictures: the bitmap's resource name
    bool Transparent;       // pictures: the colour of the bottom-left pixel lets the background through
    int RangeMin;           // progress bars
    int RangeMax;
    bool Default;  // buttons: the default button, which Enter presses
};

struct TWindowDef {
    const char* Name;  // TForm1, TForm2
    const char* Caption;
    bool Dialog;  // a dialog border without title-bar buttons, rather than a main window
    int ClientWidth;
    int ClientHeight;
    TFontDef Font;
    const TControlDef* Controls;
    int ControlCount;
    const TStatusPanelDef* StatusPanels;  // of the one status bar, if any
    int StatusPanelCount;
};

extern const TWindowDef Form1Definition;
extern const TWindowDef Form2Definition;

// A component's control identifier in its window: its index in the table plus this.
constexpr int FirstControlId = 1000;

// The index of the named component in the window's table; -1 if it has none of that name.
int ControlIndex(const TWindowDef& window, const char* name);
