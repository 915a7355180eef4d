/*
 * Takes the COM port's name from the environment, gives the test's port that name and 115200 baud
 * without opening it, and polls the receive queue for echoed bytes.
 */
#include "tests/win32/WineComPortFixture.h"

#include <cstdlib>

#include "Comport/PortPath.h"

void TWineComPortTest::SetUp() {
    const std::string name = FarEndPortName();
    // A fatal failure in SetUp also keeps the test body from running.
    ASSERT_FALSE(name.empty()) << "run through tests/win32/com_far_end.py, which provides the COM port";
    Port.SetPortName(PortPathFor(name));
    Port.SetBaudRate(115200);
}

std::string FarEndPortName() {
    const char* name = std::getenv("KAVRIN_TEST_COM_PORT");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return name ? name : "";
}

bool WaitForInputAtPort(uint32_t count, std::chrono::milliseconds limit) {
    const HANDLE device = CreateFileA(PortPathFor(FarEndPortName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    const auto deadline = TClock::now() + limit;
    bool arrived = false;
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        // Reads the queue's length without taking bytes out; a failed call counts as not yet
        // arrived.
        if (ClearCommError(device, &errors, &status) && status.cbInQue >= count) {
            arrived = true;
            break;
        }
        // Checked after the queue, so even a zero limit looks once.
        if (TClock::now() >= deadline) break;
        Sleep(1);
    }
    CloseHandle(device);
    return arrived;
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function; Windows' own does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
