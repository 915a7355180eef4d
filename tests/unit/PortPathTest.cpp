// The device path a typed port name opens: the name as typed, with only the platform's prefix.
#include <gtest/gtest.h>

#include <string>

#include "Comport/PortPath.h"

TEST(PortPathTest, NameIsUsedExactlyAsTyped) {
    const struct {
        std::string typed, path;
    } cases[] = {
#ifdef _WIN32
        {"COM3", "\\\\.\\COM3"},
        {"COM3 ", "\\\\.\\COM3 "},
        {"com12", "\\\\.\\com12"},
#else
        {"ttyUSB0 ", "/dev/ttyUSB0 "},
        {"/tmp/x/ttyKAVRIN", "/tmp/x/ttyKAVRIN"},
        {"TTYs0", "/dev/TTYs0"},
#endif
        // A device server's address is its own path everywhere, malformed or not: the port says so.
        {"rfc2217://station-7:2217", "rfc2217://station-7:2217"},
        {"socket://[::1]:4001", "socket://[::1]:4001"},
        {"rfc2217://no-port", "rfc2217://no-port"},
        {"RFC2217://x:1", "RFC2217://x:1"}};
    for (const auto& c : cases) EXPECT_EQ(PortPathFor(c.typed), c.path);
}
