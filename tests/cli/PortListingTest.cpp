// --list-ports: names people recognise, from what the system knows of each port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/PortListing.h"

namespace {

// Pins the listing's layout by handing PortListingText hand-built port records and comparing the
// whole returned string, blanks and line ends included. Usb returns a record with its descriptive
// fields filled, so a test clears or replaces just what it varies; the other records start empty
// and show what is printed when a field is missing. Names are padded to ten columns, and the
// stable path goes on a second line indented by the same ten.
TPortInfo Usb(const std::string& name) {
    TPortInfo port;
    port.Name = name;
    port.Description = "FT232R USB UART";
    port.Manufacturer = "FTDI";
    port.Product = "FT232R USB UART";
    port.SerialNumber = "A50285BI";
    port.VidPid = "0403:6001";
    port.ById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    return port;
}

TEST(PortListingTest, UsbAdaptersShowMakerProductSerialIdsAndTheirStableName) {
    TPortInfo uart;
    uart.Name = "ttyS0";
    uart.Description = "16550A";
    // Keeps the Description that Usb filled in, yet the expected line shows the Product: the
    // product wins over the description when both are known.
    TPortInfo named = Usb("ttyACM0");
    named.Manufacturer = "Prolific";
    named.Product = "USB-Serial Controller";
    named.VidPid = "067b:2303";
    named.SerialNumber.clear();
    named.ById.clear();
    // With nothing but a name the line ends right after it, without the padding.
    TPortInfo bare;
    bare.Name = "ttyUSB10";
    EXPECT_EQ(PortListingText({uart, Usb("ttyUSB0"), named, bare}),
              "ttyS0     16550A\n"
              "ttyUSB0   FTDI FT232R USB UART (serial A50285BI, USB 0403:6001)\n"
              "          /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
              "ttyACM0   Prolific USB-Serial Controller (USB 067b:2303)\n"
              "ttyUSB10\n");
}

TEST(PortListingTest, WindowsNamesKeepTheirDevice) {
    TPortInfo com;
    com.Name = "COM3";
    com.Description = "\\Device\\Serial0";
    EXPECT_EQ(PortListingText({com}), "COM3      \\Device\\Serial0\n");
    // No ports gives an empty string, not a heading or a message.
    EXPECT_EQ(PortListingText({}), "");
}

// What SetupAPI tells: Windows' friendly name, the maker and the ids from the instance id.
TEST(PortListingTest, WindowsAdaptersShowFriendlyNameMakerAndSerial) {
    // Product stays empty here, so the description leads and the maker follows as "made by".
    TPortInfo com;
    com.Name = "COM7";
    com.Description = "USB Serial Port (COM7)";
    com.Manufacturer = "FTDI";
    com.SerialNumber = "FT42KAV";
    com.VidPid = "0403:6001";
    EXPECT_EQ(PortListingText({com}),
              "COM7      USB Serial Port (COM7), made by FTDI (serial FT42KAV, USB 0403:6001)\n");
}

}  // namespace
