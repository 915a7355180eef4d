#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kavrin::sim::test {

// A serial device server (ser2net) on the loopback address in front of a serial device, such as
// the simulator's port: upgrades over the network in tests and benchmarks. Runs
// ser2net_bridge.py, which writes the server's configuration, picks a free port and stops the
// server again when this object goes (or when the test program dies).
class DeviceServer {
public:
    enum class Kind { ComPortControl, RawTcp };  // rfc2217:// or socket://

    DeviceServer() = default;
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;
    ~DeviceServer();  // stops the server

    // Starts the server for the device; false with Error() set if it did not come up.
    // The line runs at `rate` until the program sets another (never, with RawTcp).
    bool Start(const std::string& device, Kind kind = Kind::ComPortControl, unsigned rate = 9600);
    // The server in front of a pseudo-terminal of the bridge's own, whose far end sends back every
    // byte it receives: for checks of the port itself.
    bool StartEcho();
    // The port name for the program: rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT.
    const std::string& PortName() const { return FPortName; }
    const std::string& Error() const { return FError; }

    // The server goes away at once, ending every connection: a station that drops off the network.
    void Kill();
    void Stop();

private:
    bool Launch(const std::vector<std::string>& args);

    pid_t FPid = -1;
    int FStdoutFd = -1;
    int FLifelineFd = -1;  // the bridge's stdin: closed, it stops the server
    std::string FPortName;
    std::string FError;
};

}  // namespace kavrin::sim::test
