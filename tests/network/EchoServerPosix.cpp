// Linux: the test program starts the server itself, once, and it stops with the program.
#include "sim/driver/DeviceServer.h"
#include "tests/network/EchoServer.h"

std::string EchoServerPortName(std::string& error) {
    static kavrin::sim::test::DeviceServer server;
    static const bool started = server.StartEcho();
    if (!started) error = server.Error();
    return started ? server.PortName() : std::string();
}
