/*
 * Passes the process's arguments to WizardCommand and either shows the text it selects or returns
 * false so that the window can open. Show tries its outputs in turn and stops at the first that
 * takes the whole text.
 */
#include "wizard/win32/ProgramOptions.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "wizard/WizardCommandLine.h"
#include "wizard/win32/Win32Text.h"

namespace {

// The C runtime has split the command line for WinMain too (no further library needed).
std::vector<std::string> ArgumentsAfterName() {
    std::vector<std::string> args;
    // __argv is null when the program starts through a wide entry point; the list is then empty.
    for (int index = 1; index < __argc && __argv != nullptr; ++index) args.emplace_back(__argv[index]);
    return args;
}

bool WriteAll(HANDLE out, const std::string& text) {
    // GetStdHandle gives null when the process has no such handle, while a failed CreateFileW
    // gives INVALID_HANDLE_VALUE.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure, so Show moves on to its next output.
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Lines end in CR LF on Windows.
std::string WindowsLines(const std::string& text) {
    // Expects bare LF: "a\nb" grows from 3 bytes to 4, but an existing CR LF would gain a second
    // CR.
    std::string lines;
    for (const char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

void Show(const std::string& text) {
    const std::string lines = WindowsLines(text);
    if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), lines)) return;
    // Fails when the parent process has no console, which leads straight to the message box.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = WriteAll(console, lines);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return;
    }
    MessageBoxW(nullptr, WideText(text).c_str(), L"kavrin-upgrade", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

bool AnswerProgramOptions() {
    switch (WizardCommand(ArgumentsAfterName())) {
        case TWizardCommand::Help: Show(WizardHelpText()); return true;
        case TWizardCommand::Version: Show(WizardVersionText()); return true;
        case TWizardCommand::OpenWindow: break;
    }
    return false;
}
