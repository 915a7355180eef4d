// The serial port opened on the terminal side of a fresh pseudo-terminal, plus what the tests
// measure around it. Real time: limits are checked with generous margins.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "Comport/comm.h"
#include "tests/pty_comm/PtyPair.h"
#include "tests/support/CommTestHelpers.h"

// How late a limited operation may end on a busy machine and still count as ending at its limit.
constexpr int64_t LateMarginMs = 500;

class TPtyCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.Ready());
        Port.SetPortName(Pty.TerminalPath());
    }

    TPtyPair Pty;
    TCommPort Port;  // destroyed before the pair
};

// Descriptors open in this process.
size_t OpenDescriptorCount();
