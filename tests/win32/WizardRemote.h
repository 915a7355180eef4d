// A person at the Windows wizard, from another program: starts kavrin-upgrade.exe, finds its
// components by their designer names, reads what they show, clicks buttons and check boxes, types
// into the port box, answers the message boxes by clicking their buttons, closes the window from
// its title bar and takes screenshots of what is on the screen.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <string>

class TWizardRemote {
public:
    // Starts the program and waits for its main window to be shown and painted.
    TWizardRemote(const std::string& program, const std::string& screenshotFolder);
    ~TWizardRemote();  // a program still running is ended

    // Milliseconds from the start of the program until its first page was painted.
    DWORD StartUpMs() const { return FStartUpMs; }

    HWND Component(const char* name) const;
    std::string Text(const char* name) const;
    bool Enabled(const char* name) const;
    bool Visible(const char* name) const;
    bool Checked(const char* name) const;
    // The number that Label7 shows ("37%").
    int Percent() const;

    // A click on a button or check box that a person could click: shown and enabled.
    void Click(const char* name);
    // Types text into the port box, one key at a time.
    void Type(const char* name, const std::string& text);
    // The close button of the title bar.
    void CloseFromTitleBar();

    // A key pressed and released where the wizard has its keyboard focus (Tab, Enter, Escape,
    // Space), through its message queue as the keyboard's are; text typed there.
    void Key(WORD virtualKey);
    void TypeAtFocus(const std::string& text);
    // The designer name of the component with the keyboard focus ("" for none or the window).
    std::string Focused() const;

    // Waits for a message box of the program with this title and text, then clicks the button.
    void Answer(const std::string& title, const std::string& text, int button, const char* screenshot = nullptr);

    // Waits until the condition holds; fails with the description after the time limit.
    void WaitUntil(const std::function<bool()>& condition, DWORD limitMs, const std::string& description);

    // Saves what the screen shows of the main window (and a message box over it) as a bitmap.
    void Screenshot(const std::string& name, HWND box = nullptr);

    // Waits for the program to end; its exit code. Fails after the time limit.
    DWORD WaitForExit(DWORD limitMs);
    bool Running() const;

private:
    HWND FindMessageBox(const std::string& title) const;
    HWND FocusWindow() const;

    PROCESS_INFORMATION FProcess = {};
    HWND FMainWindow = nullptr;
    std::string FScreenshotFolder;
    DWORD FStartUpMs = 0;
};

// A check that failed: the scenario ends with this text.
void Expect(bool condition, const std::string& what);
