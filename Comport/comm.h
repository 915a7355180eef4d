// TCommPort: the program's one access to the serial line. A small synchronous wrapper over the
// platform's serial device: it remembers a device path and four line settings, opens the device
// exclusively, sets time-outs, writes text, reads bytes, drains and closes. Every failure is an
// ECommError thrown by value; the class never catches, logs or retries.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/CommNotice.h"
#include "Comport/CommTypes.h"

class ECommError {
public:
    explicit ECommError(uint8_t code);

    uint8_t Code;          // which operation failed and why
    uint32_t SystemError;  // the platform's last error, read when the error was built
};

// The failure codes. No operation raises 0, 2 or 12.
namespace CommErrorCode {
enum : uint8_t {
    BaudRateRefused = 1,
    StopBitsRefused = 3,
    ParityRefused = 4,
    ByteSizeRefused = 5,
    PortIsOpen = 6,
    PortNotOpen = 7,
    OpenFailed = 8,
    WriteFailed = 9,
    ReadFailed = 10,
    CloseFailed = 11,
    FlushFailed = 13,
    GetStateFailed = 14,
    SetStateFailed = 15,
    SetupQueuesFailed = 16,
    SetTimeoutsFailed = 17,
    DiscardFailed = 18,
};
}

class TCommPort {
public:
    static constexpr uint32_t ReceiveQueueBytes = 32768;
    static constexpr uint32_t TransmitQueueBytes = 9216;
    static constexpr COMMTIMEOUTS DefaultTimeouts = {15, 1, 250, 1, 250};

    TCommPort();
    ~TCommPort();
    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;

    void Open();
    void Close();
    bool IsOpen() const { return FOpen; }

    void SetPortName(const std::string& name);
    void SetBaudRate(uint32_t baudRate);
    void SetByteSize(uint8_t byteSize);
    void SetParity(uint8_t parity);
    void SetStopBits(uint8_t stopBits);

    void WriteString(const char* text);
    uint32_t Read(uint8_t* buffer, uint32_t count);
    void Flush();
    // Drops the input received and not yet read: what came before a change of rate.
    void DiscardInput();

    void GetTimeouts(COMMTIMEOUTS& timeouts) const;
    void SetTimeouts(const COMMTIMEOUTS& timeouts);

    // What the open line cannot do as a local device does (CommNotice bits): a port over the
    // network may not set or confirm line settings. 0 while closed. The class never tells anyone;
    // its caller does.
    uint32_t Notices() const;

    // Read-only views for diagnostics and tests.
    const std::string& PortName() const { return FPortName; }
    const DCB& LineSettings() const { return FLineSettings; }

private:
    void CheckOpen() const {
        if (!FOpen) throw ECommError(CommErrorCode::PortNotOpen);
    }
    template <typename Field>
    void SetLineField(Field DCB::*field, Field value, uint8_t refusedCode);

    bool FOpen;
    COMMTIMEOUTS FTimeouts;
    std::string FPortName;
    DCB FLineSettings;
    HANDLE FHandle;
};
