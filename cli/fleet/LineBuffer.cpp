/*
 * Cuts buffered bytes at line feeds: Next hands out complete lines until none is left, and Rest
 * gives the unfinished tail.
 */
#include "cli/fleet/LineBuffer.h"

bool TLineBuffer::Next(std::string& line) {
    const size_t end = FPending.find('\n');
    if (end == std::string::npos) return false;
    const size_t length = end > 0 && FPending[end - 1] == '\r' ? end - 1 : end;
    line = FPending.substr(0, length);
    FPending.erase(0, end + 1);
    return true;
}

bool TLineBuffer::Rest(std::string& line) {
    if (FPending.empty()) return false;
    line.swap(FPending);
    FPending.clear();
    return true;
}
