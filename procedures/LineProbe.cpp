#include "procedures/LineProbe.h"

#include <cmath>

#include "Comport/comm.h"
#include "host/HostServices.h"
#include "procedures/BootMode.h"

namespace {
constexpr uint32_t OpeningBaudRate = 115200;
// The bootloader talks at this rate, whatever the application's.
constexpr uint32_t BootloaderBaudRate = 115200;
// One read waits at most this long, so the listening ends close to its limit and window messages
// run often.
constexpr uint32_t ReadSliceMs = 50;
constexpr uint32_t ReadChunkBytes = 256;

TLineHeard ListenAt(TCommPort& port, double seconds) {
    TLineHeard heard;
    TLineListener listener(heard);
    const auto limitMs = static_cast<int64_t>(std::llround(seconds * 1000.0));
    const int32_t start = HostClockMs();
    uint8_t buffer[ReadChunkBytes];
    while (static_cast<int32_t>(static_cast<uint32_t>(HostClockMs()) - static_cast<uint32_t>(start)) < limitMs) {
        listener.Heard(buffer, port.Read(buffer, sizeof buffer));
        ProcessMessages();
    }
    return heard;
}
}  // namespace

std::vector<TProbeResult> ProbeLine(const std::string& portPath, double secondsPerRate, double pollSeconds) {
    TCommPort port;  // its destructor closes the device on every way out
    port.SetPortName(portPath);
    port.SetBaudRate(OpeningBaudRate);
    port.SetParity(NOPARITY);
    port.SetByteSize(8);
    port.SetStopBits(ONESTOPBIT);
    port.Open();
    port.SetTimeouts(COMMTIMEOUTS{0, 0, ReadSliceMs, 0, 0});

    std::vector<TProbeResult> results;
    for (const int32_t rate : BootBaudRates) {
        try {
            port.SetBaudRate(static_cast<uint32_t>(rate));
        } catch (const ECommError& error) {
            if (error.Code != CommErrorCode::BaudRateRefused) throw;
            results.push_back({-rate, TLineHeard()});
            continue;
        }
        results.push_back({rate, ListenAt(port, secondsPerRate)});
    }
    if (pollSeconds > 0) {
        port.SetBaudRate(BootloaderBaudRate);
        port.WriteString("?\r\n");
        results.push_back({static_cast<int32_t>(BootloaderBaudRate), ListenAt(port, pollSeconds), true});
    }
    port.Close();
    return results;
}
