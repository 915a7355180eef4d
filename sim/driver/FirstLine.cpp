/*
 * Collects pipe output until a line feed arrives, polling before each read so that a silent writer
 * cannot block it.
 */
#include "FirstLine.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace kavrin::sim::test {

FirstLineResult ReadFirstLine(int fd, int timeoutMs, std::string& line) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole line: output arriving in pieces does not extend the wait.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return FirstLineResult::TimedOut;
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return FirstLineResult::Ended;
        text.append(buffer, static_cast<size_t>(got));
    }
    line = text.substr(0, text.find('\n'));
    return FirstLineResult::Read;
}

}  // namespace kavrin::sim::test
