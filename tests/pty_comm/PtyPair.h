// A pseudo-terminal standing in for a serial device. The port under test opens the terminal side
// by its path; the test plays the far end of the line through the master side.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TPtyPair {
public:
    // Opens a pair whose terminal side has no software flow control, so every byte value
    // reaches the port unchanged; a test changes that with ChangeDeviceSettings.
    TPtyPair();
    ~TPtyPair();
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool Ready() const { return FMaster >= 0 && FTerminal >= 0; }
    const std::string& TerminalPath() const { return FTerminalPath; }

    // The far end.
    void WriteToPort(const std::string& bytes);
    // What the port sent: up to count bytes, gathered until they are all there or the limit passes.
    std::string ReadFromPort(size_t count, std::chrono::milliseconds limit);
    // Waits until at least count bytes wait for the port to read them.
    bool WaitForInputAtPort(size_t count, std::chrono::milliseconds limit);
    // Closes the far end: the terminal side hangs up.
    void HangUp();

    // The line as the far end sees it.
    termios LineSettings() const;
    uint32_t LineRate() const;

    // The device's own settings before the port opens it.
    void ChangeDeviceSettings(const std::function<void(termios&)>& change);
    // Whether someone holds the terminal's exclusive lock.
    bool LineIsLocked() const;

private:
    int FMaster = -1;
    int FTerminal = -1;  // held open by the test, so the pair lives on while ports come and go
    std::string FTerminalPath;
};
