// The serial port opened on a COM port that Wine maps to a pseudo-terminal, whose far end
// (com_far_end.py) sends back every byte it receives. Real time: limits are checked with generous
// margins.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Comport/comm.h"
#include "tests/support/CommTestHelpers.h"

// How late a limited operation may end on a busy machine and still count as ending at its limit.
constexpr int64_t LateMarginMs = 500;
// How long a read waits to show that nothing comes back.
constexpr uint32_t EchoWaitMs = 300;
// How long the echo of a few bytes may take on a busy machine.
constexpr std::chrono::milliseconds EchoLimit{5000};

class TWineComPortTest : public ::testing::Test {
protected:
    void SetUp() override;

    TCommPort Port;
};

// "COM11": the port that com_far_end.py linked for this run; empty when run without it.
std::string FarEndPortName();
// True when the program runs under Wine rather than on Windows itself.
bool RunningUnderWine();
// Returns true once count bytes wait in the receive queue of the far end's COM port, false when
// they have not come within limit. Looks through a handle of its own, which Wine allows beside
// the one under test and which sees the same queue.
bool WaitForInputAtPort(uint32_t count, std::chrono::milliseconds limit);
