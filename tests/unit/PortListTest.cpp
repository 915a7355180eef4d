// The port list: what the system offers, then the ports a demonstration adds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Comport/PortList.h"

namespace {

#ifndef _WIN32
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
#else
TEST(PortList, WizardOffersComOneToThirtyTwo) {
    const std::vector<TPortInfo> offered = ListSerialPorts();
    ASSERT_EQ(offered.size(), 32u);
    EXPECT_EQ(offered.front().Name, "COM1");
    EXPECT_EQ(offered.back().Name, "COM32");
}
#endif

}  // namespace
