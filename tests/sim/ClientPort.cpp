/*
 * Drives a serial port through one non-blocking descriptor, with poll doing the waiting. Received
 * bytes go into FPending and ReadLine cuts lines from there, so whatever follows a line end stays
 * for the next call. WaitForLine builds on ReadLine and throws away lines with another first
 * character. Open must succeed before the other calls are of use.
 */
#include "ClientPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "LineSpeed.h"

namespace kavrin::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as waiting for ever.
int MillisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point DeadlineIn(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

}  // namespace

// A failure after open leaves the descriptor in FFd, to be closed by the next Open or by the
// destructor.
bool ClientPort::Open(const std::string& path) {
    Close();
    FFd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0) return false;
    struct termios tio {};
    if (tcgetattr(FFd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(FFd, TCSANOW, &tio) == 0;
}

void ClientPort::Close() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
    FPending.clear();
}

bool ClientPort::SetBaud(unsigned baud) { return SetLineSpeed(FFd, baud); }

bool ClientPort::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(FFd, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        // A full line (EAGAIN) or a signal is no failure: poll waits up to 10 s for room, and the
        // write goes on from `done`.
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{FFd, POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
    }
    return true;
}

std::optional<std::string> ClientPort::ReadLine(double timeoutSeconds) {
    const auto deadline = DeadlineIn(timeoutSeconds);
    while (true) {
        // The buffer is searched before the clock counts, so a line already received is returned
        // even with a timeout of 0.
        const size_t end = FPending.find('\n');
        if (end != std::string::npos) {
            std::string line = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, MillisLeft(deadline)) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = read(FFd, buffer, sizeof buffer);
        if (got > 0) {
            FPending.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> ClientPort::WaitForLine(char prefix, double timeoutSeconds) {
    const auto deadline = DeadlineIn(timeoutSeconds);
    while (true) {
        const int left = MillisLeft(deadline);
        std::optional<std::string> line = ReadLine(left / 1000.0);
        if (!line) return std::nullopt;
        if (!line->empty() && (*line)[0] == prefix) return line;
        // Ends after one pass with no time left; otherwise buffered lines with other prefixes
        // could keep the loop going past the deadline.
        if (left == 0) return std::nullopt;
    }
}

bool ClientPort::WaitForHangUp(double timeoutSeconds) {
    const auto deadline = DeadlineIn(timeoutSeconds);
    while (true) {
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(FFd, buffer, sizeof buffer);
        // Bytes read here are dropped, not added to FPending, so a later ReadLine will not see
        // them.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

}  // namespace kavrin::sim::test
