// A serial device server on the loopback address (ser2net) in front of a line whose far end sends
// back every byte it receives, for checks of the port itself over a real server.
#pragma once

#include <string>

// The port name that reaches it (rfc2217://127.0.0.1:PORT); empty, with the reason in `error`,
// when there is none. The server lives as long as the test program.
std::string EchoServerPortName(std::string& error);
