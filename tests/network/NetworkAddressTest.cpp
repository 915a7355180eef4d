// Which port names reach a device server, and the address each stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Comport/net/NetworkAddress.h"

namespace {

// The scheme picks the kind whatever its case, while the host must keep its own case and lose the
// brackets that surround an IPv6 address.
TEST(NetworkAddressTest, WellFormedNames) {
    struct TCase {
        std::string Name;
        TNetworkKind Kind;
        std::string Host;
        uint16_t Port;
    };
    // Ports 1 and 65535 are the ends of the range, and 08 must be read as decimal 8, not as a
    // broken octal number.
    const std::vector<TCase> cases = {
        {"rfc2217://127.0.0.1:2217", TNetworkKind::ComPortControl, "127.0.0.1", 2217},
        {"socket://station-7.example:4001", TNetworkKind::RawTcp, "station-7.example", 4001},
        {"rfc2217://[::1]:1", TNetworkKind::ComPortControl, "::1", 1},
        {"socket://[fe80::1:2]:65535", TNetworkKind::RawTcp, "fe80::1:2", 65535},
        {"RFC2217://Host:7", TNetworkKind::ComPortControl, "Host", 7},
        {"Socket://h:08", TNetworkKind::RawTcp, "h", 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(IsNetworkPortName(c.Name));
        TNetworkAddress address;
        // A failed parse ends the whole test here, since comparing the fields below would then
        // mean nothing.
        ASSERT_TRUE(ParseNetworkPortName(c.Name, &address));
        EXPECT_EQ(address.Kind, c.Kind);
        EXPECT_EQ(address.Host, c.Host);
        EXPECT_EQ(address.Port, c.Port);
    }
}

// Still network names (the port then refuses to open them), never a local device by accident.
TEST(NetworkAddressTest, MalformedNamesAreRefused) {
    // 0 and 65536 lie just outside the port range. An IPv6 host needs its brackets, and brackets
    // may hold nothing else.
    for (const std::string name :
         {"rfc2217://", "rfc2217://host", "rfc2217://host:", "rfc2217://:2217", "rfc2217://host:0",
          "rfc2217://host:65536", "rfc2217://host:22x", "rfc2217://host:2217/", "rfc2217://a b:1",
          "socket://user@host:1", "socket://[::1]", "socket://[::1]2217", "socket://::1:2217", "socket://[]:1",
          "socket://[host]:1", "rfc2217://host:2217 ", "rfc2217://host:-1", "rfc2217://host:123456"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsNetworkPortName(name));
        TNetworkAddress address;
        EXPECT_FALSE(ParseNetworkPortName(name, &address));
    }
}

TEST(NetworkAddressTest, OtherNamesAreLocalDevices) {
    // Near misses: one slash, no slashes, another scheme or a leading space must each keep a name
    // from counting as a network one.
    for (const std::string name : {"COM3", "ttyUSB0", "/dev/ttyS0", "rfc2217:/host:1", "telnet://host:23",
                                   "socket:host:1", " rfc2217://host:1", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsNetworkPortName(name));
    }
}

}  // namespace
