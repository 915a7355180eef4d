/*
 * Converts one byte to one UTF-16 unit and back, so lengths match, and passes control texts
 * through that conversion.
 */
#include "wizard/win32/Win32Text.h"

std::wstring WideText(const char* bytes, size_t size) {
    std::wstring text(size, L'\0');
    // Without the unsigned cast a byte from 0x80 up could sign-extend: 0xE9 must become U+00E9,
    // not U+FFE9.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<unsigned char>(bytes[i]);
    return text;
}

std::string ByteText(const std::wstring& text) {
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
    return bytes;
}

std::string ControlText(HWND window) {
    // The extra place is for the terminating null; the resize keeps just the characters copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return ByteText(text);
}

void SetControlText(HWND window, const std::string& text) { SetWindowTextW(window, WideText(text).c_str()); }
