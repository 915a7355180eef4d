// The rich-text boxes: the activity log, the current-action box and the release notes.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// The window class of the newest rich-edit control the system offers, loading its library once;
// a plain multi-line edit control when there is none, so that the window still comes up.
const wchar_t* RichEditClass();

// Appends text unchanged (no line end added) and scrolls to the end. The box's whole text is
// rewritten with redrawing suspended, so that the rewrite and the scroll show as one change.
void AppendRichText(HWND box, const std::string& text);

// Brings the end of the box's text into view, also after appends made while it was out of sight.
void ScrollToEnd(HWND box);
