#include "Comport/PortList.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

std::vector<TPortInfo> ListSerialPorts() {
    std::vector<TPortInfo> ports;
    for (int number = 1; number <= 32; ++number) ports.push_back({"COM" + std::to_string(number), ""});
    return ports;
}

std::vector<TPortInfo> ListPresentSerialPorts() {
    std::vector<TPortInfo> ports;
    for (int number = 1; number <= 256; ++number) {
        const std::string name = "COM" + std::to_string(number);
        char target[512] = {};
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) ports.push_back({name, target});
    }
    return ports;
}

#else

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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

// The USB product name a few levels up from the device, else the driver's name.
std::string DescribeDevice(const fs::path& device) {
    std::error_code error;
    fs::path level = fs::canonical(device, error);
    for (int up = 0; !error && up < 4 && !level.empty(); ++up, level = level.parent_path()) {
        const fs::path product = level / "product";
        if (fs::exists(product, error)) return FirstLine(product);
    }
    const fs::path driver = fs::read_symlink(device / "driver", error);
    return error ? std::string() : driver.filename().string();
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

std::vector<TPortInfo> ListSerialPorts() {
    std::vector<TPortInfo> ports;
    std::error_code error;
    for (fs::directory_iterator entry("/sys/class/tty", error), end; !error && entry != end; entry.increment(error)) {
        const fs::path tty = entry->path();
        const fs::path device = tty / "device";
        std::error_code missing;
        if (!fs::exists(device, missing) || IsEmptyUartSlot(tty)) continue;
        ports.push_back({tty.filename().string(), DescribeDevice(device)});
    }
    std::sort(ports.begin(), ports.end(), NaturalLess);

    if (const char* extra = std::getenv("KAVRIN_EXTRA_PORTS")) {
        std::string list = extra;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) ports.push_back({list.substr(start, end - start), "offered by KAVRIN_EXTRA_PORTS"});
            start = end + 1;
        }
    }
    return ports;
}

std::vector<TPortInfo> ListPresentSerialPorts() { return ListSerialPorts(); }

#endif
