// Line settings against drivers that a pseudo-terminal cannot play: its calls wrapped so that the
// device refuses the rate after taking the framing, keeps another rate or other framing, or cannot
// be read back. Whatever went wrong, the line ends as it was and the caller learns what went wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Comport/PosixLineSettings.h"
#include "tests/pty_comm/PtyPair.h"

namespace {

constexpr uint32_t RateBefore = 9600;
// Not one of the standard termios B constants, so the line has to take it as a free rate.
constexpr uint32_t RateWanted = 400000;
// Differs from the starting framing only in the second stop bit, which is how the tests tell new
// framing from old.
constexpr tcflag_t FramingWanted = CS8 | CSTOPB;

struct TDriver {
    const char* Name;
    // Wraps the system's calls into those of a driver that misbehaves.
    std::function<void(TLineCalls& calls)> Twist;
    // The errno value expected once SetLineSettings has failed and put the line back.
    int Error;  // what the caller learns
};

// GoogleTest finds this by argument lookup and prints the driver's name in failures in place of
// the raw bytes of the struct.
void PrintTo(const TDriver& driver, std::ostream* out) { *out << driver.Name; }

// Holds a real terminal and a set of replaceable calls. SetUp gives the line a known state, a test
// then twists or records the calls, and the results are read through the far end, past the wrapped
// calls.
class LineSettingsDriver : public ::testing::TestWithParam<TDriver> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.Ready());
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        Fd = open(Pty.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(Fd, 0);
        // Eight data bits, one stop bit and 9600 are the state a failed change must return to.
        // They are set before Calls is twisted.
        ASSERT_TRUE(SetLineSettings(Fd, CS8, RateBefore));
    }
    // From now on, every rate asked of the driver is kept, the line's own restore included.
    void RecordRatesAsked() {
        // The capture keeps the function that was in place, so the recorder wraps whatever is
        // there when it is installed and passes the rate on unchanged.
        Calls.ApplyRate = [this, apply = Calls.ApplyRate](int fd, uint32_t rate) {
            RatesAsked.push_back(rate);
            return apply(fd, rate);
        };
    }
    void TearDown() override {
        if (Fd >= 0) close(Fd);
    }

    TPtyPair Pty;
    int Fd = -1;
    TLineCalls Calls = SystemLineCalls();
    std::vector<uint32_t> RatesAsked;
};

TEST_P(LineSettingsDriver, ARefusalLeavesTheLineAsItWas) {
    // Twisted first and recorded second, so the recorder is the outer layer: it notes the 400000
    // that was asked for, not the 38400 a twisted driver puts in its place.
    GetParam().Twist(Calls);
    RecordRatesAsked();
    // Cleared so that a value left by an earlier call cannot pass for the expected error.
    errno = 0;
    EXPECT_FALSE(SetLineSettings(Fd, FramingWanted, RateWanted, Calls));
    EXPECT_EQ(errno, GetParam().Error);
    EXPECT_EQ(RatesAsked, (std::vector<uint32_t>{RateWanted, RateBefore})) << "the old rate set again";
    // A correct list of requests does not prove the device obeyed, so the rate and framing are
    // also read from the terminal.
    EXPECT_EQ(Pty.LineRate(), RateBefore);
    EXPECT_EQ(Pty.LineSettings().c_cflag & FramingMask, static_cast<tcflag_t>(CS8));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LineSettingsDriver,
    ::testing::Values(TDriver{"RefusesTheRateAfterTakingTheFraming",
                              [](TLineCalls& calls) {
                                  calls.ApplyRate = [apply = calls.ApplyRate](int fd, uint32_t rate) {
                                      // Only the wanted rate is refused; 9600 passes, so the
                                      // restore can succeed.
                                      if (rate != RateWanted) return apply(fd, rate);
                                      errno = EIO;
                                      return false;
                                  };
                              },
                              EIO},
                      TDriver{"TakesTheRateAndKeepsAnother",  // as Wine does with 400000
                              [](TLineCalls& calls) {
                                  calls.ApplyRate = [apply = calls.ApplyRate](int fd, uint32_t rate) {
                                      // Reports success although the line now runs at 38400, so
                                      // only reading the rate back can reveal it.
                                      return apply(fd, rate == RateWanted ? 38400 : rate);
                                  };
                              },
                              EINVAL},
                      TDriver{"TakesTwoStopBitsAndKeepsOne",
                              [](TLineCalls& calls) {
                                  calls.SetAttributes = [set = calls.SetAttributes](int fd, int when,
                                                                                    const termios* settings) {
                                      // The caller's record is const, so the stop bit is cleared
                                      // in a copy. The call still reports success, and a restore
                                      // to one stop bit passes through unaltered.
                                      termios kept = *settings;
                                      kept.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
                                      return set(fd, when, &kept);
                                  };
                              },
                              EINVAL},
                      TDriver{"CannotBeReadBack",
                              [](TLineCalls& calls) {
                                  // A std::function may be copied, and a lambda's captures are
                                  // const by default; the shared counter stays single and writable
                                  // across copies.
                                  auto reads = std::make_shared<int>(0);
                                  calls.GetAttributes = [get = calls.GetAttributes, reads](int fd, termios* settings) {
                                      // Only the second read fails. The expected rates show that
                                      // the new rate had been asked for by then, and later reads
                                      // work again for the restore.
                                      if (++*reads != 2) return get(fd, settings);
                                      errno = EIO;
                                      return -1;
                                  };
                              },
                              EIO}),
    [](const auto& param) { return std::string(param.param.Name); });

// A plain TEST_F has no parameter, so GetParam must not be called here; the calls are the system's
// own apart from the recorder.
TEST_F(LineSettingsDriver, SettingsTheDeviceKeepsAreSetOnce) {
    RecordRatesAsked();
    EXPECT_TRUE(SetLineSettings(Fd, FramingWanted, RateWanted, Calls));
    // One entry means the rate was neither repeated nor followed by a restore.
    EXPECT_EQ(RatesAsked, std::vector<uint32_t>{RateWanted});
    EXPECT_EQ(Pty.LineRate(), RateWanted);
    EXPECT_EQ(Pty.LineSettings().c_cflag & FramingMask, FramingWanted);
}

}  // namespace
