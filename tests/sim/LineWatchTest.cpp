// The watch of the line settings against a real pseudo-terminal: the test plays the program on the
// terminal side and nobody reads the master side, as when the simulator runs late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "LineSpeed.h"
#include "LineWatch.h"

namespace kavrin::sim {
namespace {

class Pty {
public:
    Pty() {
        FMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster >= 0 && grantpt(FMaster) == 0 && unlockpt(FMaster) == 0) {
            FTerminal = open(ptsname(FMaster), O_RDWR | O_NOCTTY);
        }
    }
    ~Pty() {
        if (FTerminal >= 0) close(FTerminal);
        if (FMaster >= 0) close(FMaster);
    }
    bool Ok() const { return FMaster >= 0 && FTerminal >= 0; }
    int Master() const { return FMaster; }
    int Terminal() const { return FTerminal; }

private:
    int FMaster = -1;
    int FTerminal = -1;
};

bool Seen(const std::vector<unsigned>& rates, unsigned rate) {
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

// Collects what the watch reports until `rate` is among it (true) or two seconds pass.
bool WatchSees(LineWatch& watch, unsigned rate, std::vector<unsigned>& rates) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const LineSettings& line : watch.Take()) rates.push_back(line.baud);
        if (Seen(rates, rate)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(LineWatch, RecordsEveryRateInForceWhileBytesWaitUnread) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    LineWatch watch;
    watch.Watch(pty.Master());
    std::vector<unsigned> rates;

    ASSERT_TRUE(SetLineSpeed(pty.Terminal(), 115200));
    ASSERT_EQ(write(pty.Terminal(), "\rRESET\r", 7), 7);
    ASSERT_TRUE(WatchSees(watch, 115200, rates));
    ASSERT_TRUE(SetLineSpeed(pty.Terminal(), 400000));
    ASSERT_TRUE(WatchSees(watch, 400000, rates));
    EXPECT_EQ(rates, (std::vector<unsigned>{115200, 400000}));
    watch.Watch(-1);
}

TEST(LineWatch, IgnoresRatesSetWhileNothingWaits) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    LineWatch watch;
    watch.Watch(pty.Master());
    std::vector<unsigned> rates;

    ASSERT_TRUE(SetLineSpeed(pty.Terminal(), 4800));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(SetLineSpeed(pty.Terminal(), 9600));
    ASSERT_EQ(write(pty.Terminal(), "\r", 1), 1);
    ASSERT_TRUE(WatchSees(watch, 9600, rates));
    EXPECT_FALSE(Seen(rates, 4800));
    watch.Watch(-1);
}

}  // namespace
}  // namespace kavrin::sim
