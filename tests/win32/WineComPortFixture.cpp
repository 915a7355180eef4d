#include "tests/win32/WineComPortFixture.h"

#include <cstdlib>

#include "procedures/BootMode.h"

void TWineComPortTest::SetUp() {
    const std::string name = FarEndPortName();
    ASSERT_FALSE(name.empty()) << "run through tests/win32/com_far_end.py, which provides the COM port";
    Port.SetPortName(PortPathFor(name));
    Port.SetBaudRate(115200);
}

std::string FarEndPortName() {
    const char* name = std::getenv("KAVRIN_TEST_COM_PORT");
    return name ? name : "";
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
