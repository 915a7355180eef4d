// A port named by its USB adapter's serial number is found among the ports present, or refused with
// the ports seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Comport/UsbPortName.h"

namespace {

// Looks up USB adapters by name in a fixed rack of five ports and checks both outcomes of a
// lookup. Port builds one entry, Rack holds them, and MatchUsbPortName gets a name and that rack.
// A hit fills the match's Name and leaves Error empty; a refusal leaves Name empty and puts the
// reason in Error, so both tables check both fields.
TPortInfo Port(const std::string& name, const std::string& serial, const std::string& vidPid) {
    TPortInfo port;
    port.Name = name;
    port.SerialNumber = serial;
    port.VidPid = vidPid;
    return port;
}

// ttyUSB0 and ttyUSB1 share 0403:6001 and differ by serial, while ttyUSB2 and ttyUSB3 share the
// serial 0001 and differ by their ids. So usb:0001 hits two ports and usb:10c4:ea60:0001 hits one.
// The refusals list the ports in this order.
const std::vector<TPortInfo> Rack = {
    Port("ttyS0", "", ""),
    Port("ttyUSB0", "FT42KAV", "0403:6001"),
    Port("ttyUSB1", "A50285BI", "0403:6001"),
    Port("ttyUSB2", "0001", "10c4:ea60"),
    Port("ttyUSB3", "0001", "1a86:7523"),
};

TEST(UsbPortName, OnlyUsbNamesAreLookedUp) {
    EXPECT_TRUE(IsUsbPortName("usb:FT42KAV"));
    EXPECT_FALSE(IsUsbPortName("ttyUSB0"));
    EXPECT_FALSE(IsUsbPortName("/dev/usb:x"));
}

TEST(UsbPortName, FindsTheOneAdapter) {
    const struct {
        const char* Name;
        const char* Found;
    } cases[] = {
        {"usb:FT42KAV", "ttyUSB0"},
        {"usb:ft42kav", "ttyUSB0"},  // Windows reports serial numbers in capitals
        {"usb:10c4:ea60:0001", "ttyUSB2"},
        {"usb:1A86:7523:0001", "ttyUSB3"},
    };
    for (const auto& c : cases) {
        const TUsbPortMatch match = MatchUsbPortName(c.Name, Rack);
        EXPECT_EQ(match.Name, c.Found) << c.Name;
        EXPECT_EQ(match.Error, "") << c.Name;
    }
}

TEST(UsbPortName, NoneOrSeveralIsRefusedWithThePortsSeen) {
    const std::string seen =
        "ports seen: ttyS0, ttyUSB0 (serial FT42KAV), ttyUSB1 (serial A50285BI), "
        "ttyUSB2 (serial 0001), ttyUSB3 (serial 0001)";
    // The last two names are refused for their form, without a list of ports: "usb:" carries no
    // serial, and it must not match ttyS0, whose serial is empty too; usb:0403:FT42KAV has two
    // parts, which fits neither form.
    const struct {
        const char* Name;
        std::string Error;
    } cases[] = {
        {"usb:NOSUCH", "usb:NOSUCH matches no port; " + seen},
        {"usb:0001", "usb:0001 matches 2 ports; name the adapter by usb:VID:PID:SERIAL; " + seen},
        {"usb:0403:6001:0001", "usb:0403:6001:0001 matches no port; " + seen},
        {"usb:", "usb:: a USB adapter is named usb:SERIAL or usb:VID:PID:SERIAL"},
        {"usb:0403:FT42KAV", "usb:0403:FT42KAV: a USB adapter is named usb:SERIAL or usb:VID:PID:SERIAL"},
    };
    for (const auto& c : cases) {
        const TUsbPortMatch match = MatchUsbPortName(c.Name, Rack);
        EXPECT_EQ(match.Name, "") << c.Name;
        EXPECT_EQ(match.Error, c.Error) << c.Name;
    }
    EXPECT_EQ(MatchUsbPortName("usb:FT42KAV", {}).Error, "usb:FT42KAV matches no port; no serial ports are present");
}

}  // namespace
