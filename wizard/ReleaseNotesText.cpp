/*
 * Rebuilds stored notes in three passes: split into lines without their endings, join continuation
 * lines, then put the line breaks back.
 */
#include "wizard/ReleaseNotesText.h"

#include <vector>

namespace {

bool StartsItem(const std::string& line) { return line.rfind("- ", 0) == 0 || line.rfind("* ", 0) == 0; }

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

}  // namespace

std::string UnwrappedReleaseNotes(const std::string& stored) {
    // One CR LF anywhere makes every break in the result CR LF.
    const std::string breakText = stored.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    // Running up to and including size() also yields the piece after the last line feed: "a\n"
    // gives "a" and "", and empty input gives one empty line.
    for (size_t at = 0; at <= stored.size();) {
        size_t end = stored.find('\n', at);
        if (end == std::string::npos) end = stored.size();
        std::string line = stored.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    // Drops that last empty piece; the final break is added back at the end.
    if (!stored.empty() && stored.back() == '\n') lines.pop_back();

    std::vector<std::string> unwrapped;
    // True while the last entry of unwrapped can still be continued, so back() is only used when
    // one exists.
    bool inParagraph = false;
    for (const std::string& line : lines) {
        if (Trimmed(line).empty()) {
            unwrapped.push_back(line);
            inParagraph = false;
            continue;
        }
        // A line joins the one before it unless it begins a list item or follows a blank line.
        if (inParagraph && !StartsItem(line))
            unwrapped.back() += " " + Trimmed(line);
        else
            unwrapped.push_back(line);
        inParagraph = true;
    }
    std::string text;
    for (size_t i = 0; i < unwrapped.size(); ++i) text += (i == 0 ? "" : breakText) + unwrapped[i];
    if (!stored.empty() && stored.back() == '\n') text += breakText;
    return text;
}
