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
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        position = wordEnd;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

std::string WrapText(const std::string& text, size_t width) {
    std::string joined;
    for (const std::string& line : WrapWords(text, width)) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}
