#pragma once

#include <optional>
#include <string>

namespace kavrin::sim::test {

// The test's end of the line, set up the way the upgrade tool sets up its
// port: non-blocking, raw, any rate through termios2.
class ClientPort {
public:
    ClientPort() = default;
    ClientPort(const ClientPort&) = delete;
    ClientPort& operator=(const ClientPort&) = delete;
    ~ClientPort() { Close(); }

    bool Open(const std::string& path);
    void Close();
    bool SetBaud(unsigned baud);

    // Writes everything, waiting while the line is full. False on an error;
    // `errno` tells which.
    bool Write(const std::string& bytes);
    // Next complete line (CR LF or LF end removed) within the time, if any.
    std::optional<std::string> ReadLine(double timeoutSeconds);
    // Next line starting with `prefix`, skipping others.
    std::optional<std::string> WaitForLine(char prefix, double timeoutSeconds);
    // Waits until the far end has gone: a read reports end of file or an error.
    bool WaitForHangUp(double timeoutSeconds);

private:
    int FFd = -1;
    std::string FPending;
};

}  // namespace kavrin::sim::test
