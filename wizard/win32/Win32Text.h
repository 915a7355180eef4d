// The program's text is 8-bit, one character a byte (Latin-1), as the receiver and the embedded
// release notes have it; the controls take UTF-16. These convert, losing nothing in either
// direction for the characters the program itself ever shows.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>

std::wstring WideText(const char* bytes, size_t size);
inline std::wstring WideText(const std::string& bytes) { return WideText(bytes.data(), bytes.size()); }

// A character beyond 8 bits (only the user can type one) becomes '?'.
std::string ByteText(const std::wstring& text);

std::string ControlText(HWND window);
void SetControlText(HWND window, const std::string& text);
