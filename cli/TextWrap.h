// Text fitted to a terminal of a given width: broken into lines at blanks, or cut short.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lines of at most width characters, broken at runs of blanks (which are dropped at the breaks).
// A word longer than the width stands alone on its line, unbroken.
std::vector<std::string> WrapWords(const std::string& text, size_t width);

// The same lines joined with "\n", without a final line feed.
std::string WrapText(const std::string& text, size_t width);

// The text cut to at most columns characters, its end replaced by "..." when it was cut.
std::string ShortenedText(const std::string& text, size_t columns);

// A receiver's reply may hold anything; a terminal is shown plain characters only, the others as
// blanks.
std::string PrintableText(std::string text);
