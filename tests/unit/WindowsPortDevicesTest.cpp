// What Windows knows of the devices behind its COM ports, from recorded SetupAPI answers of the
// Ports class (Wine has no USB devices to enumerate).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Comport/UsbPortName.h"
#include "Comport/WindowsPortDevices.h"

namespace {

// As SetupAPI answered on machines with these adapters: the PortName value, SPDRP_FRIENDLYNAME,
// SPDRP_MFG and the device instance id.
const std::vector<TPortsClassDevice> Recorded = {
    {"COM1", "Communications Port (COM1)", "(Standard port types)", "ACPI\\PNP0501\\0"},
    {"COM7", "USB Serial Port (COM7)", "FTDI", "FTDIBUS\\VID_0403+PID_6001+FT42KAVA\\0000"},
    {"COM8", "Silicon Labs CP210x USB to UART Bridge (COM8)", "Silicon Labs", "USB\\VID_10C4&PID_EA60\\0001"},
    {"COM9", "USB-SERIAL CH340 (COM9)", "wch.cn", "USB\\VID_1A86&PID_7523\\5&2B5C3A1&0&2"},
    {"COM11", "USB Serial Device (COM11)", "Microsoft", "USB\\VID_2341&PID_0043&MI_00\\6&1A2B3C&0&0000"},
    {"COM12", "USB Serial Port (COM12)", "FTDI", "USB\\VID_0403&PID_6001\\A50285BI"},
};

struct TExpected {
    const char* Name;
    const char* Description;
    const char* Maker;
    const char* Serial;
    const char* VidPid;
};

TEST(WindowsPortDevices, TheInstanceIdCarriesIdsAndSerial) {
    const TExpected expected[] = {
        {"COM1", "Communications Port (COM1)", "(Standard port types)", "", ""},
        {"COM7", "USB Serial Port (COM7)", "FTDI", "FT42KAV", "0403:6001"},  // FTDI's driver adds the channel
        {"COM8", "Silicon Labs CP210x USB to UART Bridge (COM8)", "Silicon Labs", "0001", "10c4:ea60"},
        {"COM9", "USB-SERIAL CH340 (COM9)", "wch.cn", "", "1a86:7523"},        // no serial: Windows made one up
        {"COM11", "USB Serial Device (COM11)", "Microsoft", "", "2341:0043"},  // one interface of several
        {"COM12", "USB Serial Port (COM12)", "FTDI", "A50285BI", "0403:6001"},
    };
    ASSERT_EQ(Recorded.size(), std::size(expected));
    for (size_t i = 0; i < Recorded.size(); ++i) {
        const TPortInfo port = PortInfoOf(Recorded[i]);
        EXPECT_EQ(port.Name, expected[i].Name);
        EXPECT_EQ(port.Description, expected[i].Description) << port.Name;
        EXPECT_EQ(port.Manufacturer, expected[i].Maker) << port.Name;
        EXPECT_EQ(port.SerialNumber, expected[i].Serial) << port.Name;
        EXPECT_EQ(port.VidPid, expected[i].VidPid) << port.Name;
    }
}

TEST(WindowsPortDevices, EachComNameGetsWhatItsDeviceTells) {
    std::vector<TPortInfo> names(3);
    names[0].Name = "COM1";
    names[1].Name = "COM5";
    names[1].Description = "\\Device\\Serial4";
    names[2].Name = "COM7";
    const std::vector<TPortInfo> ports = DescribePorts(names, Recorded);
    EXPECT_EQ(ports[0].Description, "Communications Port (COM1)");
    EXPECT_EQ(ports[1].Description, "\\Device\\Serial4");  // no device claims it
    EXPECT_EQ(ports[2].Description, "USB Serial Port (COM7)");
    EXPECT_EQ(ports[2].SerialNumber, "FT42KAV");
}

// An adapter named by its serial number is found among the COM ports as Windows describes them.
TEST(WindowsPortDevices, UsbNamesFindComPorts) {
    std::vector<TPortInfo> ports;
    for (const TPortsClassDevice& device : Recorded) ports.push_back(PortInfoOf(device));
    EXPECT_EQ(MatchUsbPortName("usb:FT42KAV", ports).Name, "COM7");
    EXPECT_EQ(MatchUsbPortName("usb:0403:6001:a50285bi", ports).Name, "COM12");
    EXPECT_EQ(MatchUsbPortName("usb:10C4:EA60:0001", ports).Name, "COM8");
}

}  // namespace
