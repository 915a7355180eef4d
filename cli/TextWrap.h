// Text broken into lines at blanks, for a terminal of a given width.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lines of at most width characters, broken at runs of blanks (which are dropped at the breaks).
// A word longer than the width stands alone on its line, unbroken.
std::vector<std::string> WrapWords(const std::string& text, size_t width);

// The same lines joined with "\n", without a final line feed.
std::string WrapText(const std::string& text, size_t width);
