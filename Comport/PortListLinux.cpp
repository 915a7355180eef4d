// The port list on Linux: the serial devices sysfs shows, with what it knows of USB devices, and the
// stable names udev gives them under /dev/serial/by-id/.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Comport/PortList.h"
#include "Comport/SysfsPortList.h"

namespace fs = std::filesystem;

namespace {

// The USB device lies a few levels above the tty's device: the serial port, then the interface.
constexpr int UsbDeviceLevelsUp = 4;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A ttyS node exists for every UART slot the kernel reserved; type 0 means no UART answered there.
bool IsEmptyUartSlot(const fs::path& tty) {
    std::error_code error;
    const fs::path type = tty / "type";
    return fs::exists(type, error) && FirstLine(type) == "0";
}

// The folder of the USB device above the tty's device, or an empty path for a device of another bus.
fs::path UsbDeviceOf(const fs::path& device) {
    std::error_code error;
    fs::path level = fs::canonical(device, error);
    for (int up = 0; !error && up <= UsbDeviceLevelsUp && level.has_relative_path(); ++up) {
        if (fs::exists(level / "idVendor", error)) return level;
        level = level.parent_path();
    }
    return {};
}

void DescribeUsbDevice(const fs::path& usb, TPortInfo& port) {
    auto read = [&usb](const char* name) {
        std::error_code error;
        return fs::exists(usb / name, error) ? FirstLine(usb / name) : std::string();
    };
    port.Manufacturer = read("manufacturer");
    port.Product = read("product");
    port.SerialNumber = read("serial");
    const std::string vendor = read("idVendor");
    const std::string product = read("idProduct");
    if (!vendor.empty() && !product.empty()) port.VidPid = vendor + ":" + product;
}

std::string DriverName(const fs::path& device) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(device / "driver", error);
    return error ? std::string() : driver.filename().string();
}

// A ttyS port of no USB device is a UART of the machine itself (the PC's own 16550, on the board or
// a card), told apart from an adapter at a glance; others are named by their driver.
std::string DescriptionOf(const std::string& name, const std::string& driver) {
    if (name.rfind("ttyS", 0) != 0) return driver;
    return driver.empty() ? "built-in serial port" : "built-in serial port (" + driver + ")";
}

// The first name under Dev/serial/by-id/, in name order, whose link leads to the device node.
std::string StableNameOf(const fs::path& node, const fs::path& byId) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(node, error);
    if (error) return {};
    std::vector<fs::path> names;
    for (fs::directory_iterator entry(byId, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path());
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        std::error_code unresolved;
        if (fs::weakly_canonical(name, unresolved) == target && !unresolved) return name.string();
    }
    return {};
}

// "ttyS2" before "ttyS10": the letters compare as text, the trailing number as a number.
bool NaturalLess(const TPortInfo& a, const TPortInfo& b) {
    auto split = [](const std::string& name) {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
        const std::string number = name.substr(digits);
        return std::make_pair(name.substr(0, digits), number.empty() ? -1L : std::stol(number.substr(0, 9)));
    };
    return split(a.Name) < split(b.Name);
}

}  // namespace

std::vector<TPortInfo> ListSysfsSerialPorts(const TDeviceRoots& roots) {
    const fs::path dev = roots.Dev;
    std::vector<TPortInfo> ports;
    std::error_code error;
    for (fs::directory_iterator entry(fs::path(roots.Sys) / "class" / "tty", error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path tty = entry->path();
        const fs::path device = tty / "device";
        std::error_code missing;
        if (!fs::exists(device, missing) || IsEmptyUartSlot(tty)) continue;

        TPortInfo port;
        port.Name = tty.filename().string();
        const fs::path usb = UsbDeviceOf(device);
        if (!usb.empty()) DescribeUsbDevice(usb, port);
        port.Description = !port.Product.empty() ? port.Product : DescriptionOf(port.Name, DriverName(device));
        port.ById = StableNameOf(dev / port.Name, dev / "serial" / "by-id");
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), NaturalLess);
    return ports;
}

std::vector<TPortInfo> ListSerialPorts() {
    std::vector<TPortInfo> ports = ListSysfsSerialPorts(TDeviceRoots());
    if (const char* extra = std::getenv("KAVRIN_EXTRA_PORTS")) {
        const std::string list = extra;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                TPortInfo port;
                port.Name = list.substr(start, end - start);
                port.Description = "offered by KAVRIN_EXTRA_PORTS";
                ports.push_back(std::move(port));
            }
            start = end + 1;
        }
    }
    return ports;
}

std::vector<TPortInfo> ListPresentSerialPorts() { return ListSerialPorts(); }
