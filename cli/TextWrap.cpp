/*
 * Fits text to a terminal, counting each byte as one column.
 */
#include "cli/TextWrap.h"

std::vector<std::string> WrapWords(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t position = 0;
    while (position < text.size()) {
        const size_t wordStart = text.find_first_not_of(' ', position);
        if (wordStart == std::string::npos) break;
        size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = text.size();
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        // The 1 is the blank before the word: at width 10, "hello" and "world" need 5 + 1 + 5 = 11
        // and break. An empty line is not pushed here, so an overlong first word gets no blank
        // line above it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        position = wordEnd;
    }
    // Empty or all-blank text still gives one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

std::string WrapText(const std::string& text, size_t width) {
    std::string joined;
    for (const std::string& line : WrapWords(text, width)) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

std::string ShortenedText(const std::string& text, size_t columns) {
    static const std::string ellipsis = "...";
    if (text.size() <= columns) return text;
    // At 4 columns the dots would leave one character, and below 3 the subtraction would wrap
    // around.
    if (columns <= ellipsis.size() + 1) return text.substr(0, columns);
    return text.substr(0, columns - ellipsis.size()) + ellipsis;
}

std::string PrintableText(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = ' ';
    return text;
}
