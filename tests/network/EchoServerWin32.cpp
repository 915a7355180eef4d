// Windows under Wine: the server is a Linux program, started around the test program by
// ser2net_bridge.py, which passes its port name in the environment.
#include <cstdlib>

#include "tests/network/EchoServer.h"

std::string EchoServerPortName(std::string& error) {
    const char* name = std::getenv("KAVRIN_TEST_NETWORK_PORT");
    if (name != nullptr && *name != '\0') return name;
    error = "KAVRIN_TEST_NETWORK_PORT is not set: run through sim/driver/ser2net_bridge.py --echo";
    return {};
}
