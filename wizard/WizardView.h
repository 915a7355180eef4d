// The toolkit operations the wizard's page logic needs. The Qt and the Win32 main windows implement
// them with widgets, the tests with a recorder. The page logic also hands its view the upgrade
// sequence's typed events (upgrade/RunEvents.h); a view overrides only the events it shows.
#pragma once

#include <string>

#include "procedures/BootMode.h"
#include "procedures/EmbeddedImages.h"
#include "upgrade/RunEvents.h"

// Components are addressed by their designer number: panels 1..5 (Panel1..Panel5), buttons 1..3
// (Button1 "Back", Button2 "Next", Button3 "Cancel"), check boxes 1..3 (CheckBox1 "Show detailed
// log", CheckBox2 "flash new firmware", CheckBox3 "reset to factory settings").
class TWizardView : public TBootView, public TRunEvents {
public:
    // The port box's text (ComboBox1).
    virtual std::string PortText() = 0;
    virtual void SetPanelVisible(int panel, bool visible) = 0;
    virtual void MovePanel(int panel, int left, int top) = 0;
    virtual void SetButtonEnabled(int button, bool enabled) = 0;
    virtual void SetButtonCaption(int button, const std::string& caption) = 0;
    virtual bool CheckBoxChecked(int box) = 0;
    // The current-action box of page 5 (RichEdit2).
    virtual void ClearActionBox() = 0;
    virtual void AppendActionText(const std::string& text) = 0;
    // ProgressBar1 (0..100) and the percentage label Label7.
    virtual void SetProgress(int percent) = 0;
    virtual void SetPercentLabel(const std::string& text) = 0;
    // Outer height of the main window, and the activity-log group's visibility.
    virtual void SetWindowHeight(int height) = 0;
    virtual void SetLogVisible(bool visible) = 0;
    // A modal question with the buttons Yes and No; true only for Yes. Enter answers the default.
    virtual bool AskYesNo(const std::string& text, const std::string& title, bool yesIsDefault) = 0;
    // Page 3 after a boot-mode attempt that ended without boot mode: the text takes the place of the
    // power-cycle advice (Memo5), which no longer applies. Empty: the advice comes back, hidden.
    virtual void ShowBootModeEnding(const std::string& text) = 0;
    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
    // Shows the release notes on page 1 (paragraphs on one line each, wrapped by the box).
    virtual void ShowReleaseNotes(const TResourceBlock& notes) = 0;
};
