// The text boxes of the window hold the program's 8-bit text: every byte one character (Latin-1),
// CR LF shown as one line break.
#pragma once

#include <QtCore/QString>
#include <cstddef>
#include <string>

class QPlainTextEdit;

// The 8-bit text as a box shows it.
QString BoxText(const char* bytes, size_t size);
inline QString BoxText(const std::string& text) { return BoxText(text.data(), text.size()); }

// The box's whole text, line breaks as LF, every character as it was put in.
QString WholeText(const QPlainTextEdit& box);

// Appends text unchanged (no line end added) and scrolls to the end. The box's whole text is
// rewritten with redrawing suspended, so that the rewrite and the scroll show as one change.
void AppendRichText(QPlainTextEdit* box, const std::string& text);
