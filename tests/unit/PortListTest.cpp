// The port list: what the system offers, then the ports a demonstration adds; on Linux, what sysfs
// and /dev/serial/by-id/ tell of each device, read from a device tree the test builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Comport/PortList.h"

#ifndef _WIN32
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Comport/SysfsPortList.h"
#endif

namespace {

TEST(PortDetails, OneKnownItemALine) {
    TPortInfo usb;
    usb.Name = "ttyUSB0";
    usb.Description = "FT232R USB UART";
    usb.Manufacturer = "FTDI";
    usb.Product = "FT232R USB UART";
    usb.SerialNumber = "A6008isP";
    usb.VidPid = "0403:6001";
    usb.ById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
    TPortInfo uart;
    uart.Name = "ttyS0";
    uart.Description = "serial8250";
    TPortInfo bare;
    bare.Name = "COM7";
    TPortInfo noSerial = usb;
    noSerial.SerialNumber.clear();
    noSerial.ById.clear();

    EXPECT_EQ(PortDetails(usb),
              "FT232R USB UART\nmade by FTDI\nserial number A6008isP\nUSB id 0403:6001\n"
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
    EXPECT_EQ(PortDetails(uart), "serial8250");
    EXPECT_EQ(PortDetails(bare), "");
    EXPECT_EQ(PortDetails(noSerial), "FT232R USB UART\nmade by FTDI\nUSB id 0403:6001");
}

#ifndef _WIN32
namespace fs = std::filesystem;

std::vector<std::string> Fields(const TPortInfo& port) {
    return {port.Name, port.Description, port.Manufacturer, port.Product, port.SerialNumber, port.VidPid, port.ById};
}

TEST(PortList, ExtraPortsFollowTheSystemsOwnInTheirOrder) {
    unsetenv("KAVRIN_EXTRA_PORTS");
    const std::vector<TPortInfo> system = ListSerialPorts();
    setenv("KAVRIN_EXTRA_PORTS", "/tmp/demo/ttyKAVRIN::ttyVIRTUAL0:", 1);
    const std::vector<TPortInfo> offered = ListSerialPorts();
    unsetenv("KAVRIN_EXTRA_PORTS");
    ASSERT_EQ(offered.size(), system.size() + 2) << "empty entries are skipped";
    EXPECT_EQ(offered[system.size()].Name, "/tmp/demo/ttyKAVRIN");
    EXPECT_EQ(offered[system.size() + 1].Name, "ttyVIRTUAL0");
}

// A small Linux device tree in a folder of its own, laid out as the kernel and udev lay it out:
// class entries and device links are relative symbolic links.
class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "kavrin-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        roots.Sys = (root / "sys").string();
        roots.Dev = (root / "dev").string();
    }
    void TearDown() override { fs::remove_all(root); }

    void File(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
    void Link(const fs::path& link, const fs::path& target) {
        fs::create_directories(link.parent_path());
        fs::create_symlink(fs::relative(target, link.parent_path()), link);
    }
    // A tty of the class whose device is `device`.
    void Tty(const std::string& name, const fs::path& device) {
        const fs::path node = device / "tty" / name;
        fs::create_directories(node);
        Link(node / "device", device);
        Link(Sys() / "class" / "tty" / name, node);
        File(Dev() / name, "");
    }
    void UsbDevice(const fs::path& usb, const std::string& vendor, const std::string& product, const std::string& maker,
                   const std::string& name, const std::string& serial) {
        File(usb / "idVendor", vendor);
        File(usb / "idProduct", product);
        if (!maker.empty()) File(usb / "manufacturer", maker);
        if (!name.empty()) File(usb / "product", name);
        if (!serial.empty()) File(usb / "serial", serial);
    }
    fs::path Sys() const { return roots.Sys; }
    fs::path Dev() const { return roots.Dev; }

    fs::path root;
    TDeviceRoots roots;
};

TEST_F(SysfsTree, UsbDetailsAndStableNamesWhereKnown) {
    const fs::path hub = Sys() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    // An FTDI adapter: usb-serial port below the interface below the USB device.
    UsbDevice(hub / "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A6008isP");
    const fs::path ftdiPort = hub / "1-1" / "1-1:1.0" / "ttyUSB0";
    fs::create_directories(ftdiPort);
    Link(ftdiPort / "driver", Sys() / "bus" / "usb-serial" / "drivers" / "ftdi_sio");
    Tty("ttyUSB0", ftdiPort);
    // A receiver with a CDC ACM port: the interface is the tty's device; no serial number.
    UsbDevice(hub / "1-2", "1546", "01a8", "u-blox AG - www.u-blox.com", "u-blox GNSS receiver", "");
    fs::create_directories(hub / "1-2" / "1-2:1.0");
    Tty("ttyACM0", hub / "1-2" / "1-2:1.0");
    // A USB device that tells only its ids.
    UsbDevice(hub / "1-3", "067b", "2303", "", "", "");
    fs::create_directories(hub / "1-3" / "1-3:1.0" / "ttyUSB1");
    Tty("ttyUSB1", hub / "1-3" / "1-3:1.0" / "ttyUSB1");
    // Built-in UARTs: slots 0, 2 and 10 answered, slot 1 did not.
    const fs::path uarts = Sys() / "devices" / "platform" / "serial8250";
    fs::create_directories(uarts);
    Link(uarts / "driver", Sys() / "bus" / "platform" / "drivers" / "serial8250");
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10"}) {
        Tty(name, uarts);
        File(Sys() / "class" / "tty" / name / "type", std::string(name) == "ttyS1" ? "0" : "4");
    }
    // A virtual console: no device behind it.
    fs::create_directories(Sys() / "devices" / "virtual" / "tty" / "tty0");
    Link(Sys() / "class" / "tty" / "tty0", Sys() / "devices" / "virtual" / "tty" / "tty0");
    // udev's stable names, one of them for a device that has gone.
    const fs::path byId = Dev() / "serial" / "by-id";
    Link(byId / "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", Dev() / "ttyUSB0");
    Link(byId / "usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00", Dev() / "ttyACM0");
    Link(byId / "usb-Gone_Adapter-if00-port0", Dev() / "ttyUSB9");

    std::vector<std::vector<std::string>> listed;
    for (const TPortInfo& port : ListSysfsSerialPorts(roots)) listed.push_back(Fields(port));
    const std::string stable = (byId / "").string();
    const std::vector<std::vector<std::string>> expected = {
        {"ttyACM0", "u-blox GNSS receiver", "u-blox AG - www.u-blox.com", "u-blox GNSS receiver", "", "1546:01a8",
         stable + "usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00"},
        {"ttyS0", "built-in serial port (serial8250)", "", "", "", "", ""},
        {"ttyS2", "built-in serial port (serial8250)", "", "", "", "", ""},
        {"ttyS10", "built-in serial port (serial8250)", "", "", "", "", ""},
        {"ttyUSB0", "FT232R USB UART", "FTDI", "FT232R USB UART", "A6008isP", "0403:6001",
         stable + "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0"},
        {"ttyUSB1", "", "", "", "", "067b:2303", ""},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(SysfsTree, NoTreeNoPorts) { EXPECT_TRUE(ListSysfsSerialPorts(roots).empty()); }
#else
TEST(PortList, WizardOffersComOneToThirtyTwo) {
    const std::vector<TPortInfo> offered = ListSerialPorts();
    ASSERT_EQ(offered.size(), 32u);
    EXPECT_EQ(offered.front().Name, "COM1");
    EXPECT_EQ(offered.back().Name, "COM32");
}
#endif

}  // namespace
