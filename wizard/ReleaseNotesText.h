// The release notes are stored with hard line breaks narrower than the box on page 1, which wraps
// them again. Unwrapped, each paragraph and each list item is one line the box wraps to its width.
#pragma once

#include <string>

// Joins the lines of each paragraph (and the continuation lines of a "- " item) with one space;
// empty lines and line breaks between paragraphs stay, in the stored form (CR LF or LF).
std::string UnwrappedReleaseNotes(const std::string& stored);
