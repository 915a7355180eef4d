// The simulator's command line as the tests, scripts and benchmarks start it: both value forms,
// defaults, the last of a repeated value, repeatable faults in order, and every mistake refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace kavrin::sim {
namespace {

// What one ParseOptions call returned and filled in, kept together so that a test can check the
// outcome, the values and the message.
struct TParse {
    ParseOutcome outcome;
    Options options;
    std::string error;
};

TParse Parse(std::vector<std::string> args) {
    // Goes in before the pointers are taken: the program name stands at argv[0], as in main, and
    // an insert afterwards could move the strings that argv points to.
    args.insert(args.begin(), "kavrin-sim");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    TParse parsed;
    parsed.outcome = ParseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

TEST(SimOptions, NothingGivenIsAWellBehavedReceiverAt9600) {
    const TParse parsed = Parse({});
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.baud, 9600u);
    // 3.0 and 0.5 have exact binary forms, so plain equality is enough for these doubles.
    EXPECT_EQ(parsed.options.flashSeconds, 3.0);
    EXPECT_EQ(parsed.options.bootSeconds, 0.5);
    EXPECT_FALSE(parsed.options.nmea || parsed.options.ignoreReset || parsed.options.once || parsed.options.pace);
    EXPECT_TRUE(parsed.options.linkPath.empty() && parsed.options.eventsPath.empty());
    EXPECT_TRUE(parsed.options.faultArgs.empty());
}

TEST(SimOptions, EveryOptionInBothValueForms) {
    // The same options are built twice, first as two arguments (--baud 115200), then as one
    // (--baud=115200), and both rounds must give the same result. The switches at the end take no
    // value and are the same in both.
    for (const bool joined : {false, true}) {
        std::vector<std::string> args;
        auto value = [&](const std::string& name, const std::string& text) {
            if (joined) {
                args.push_back(name + "=" + text);
            } else {
                args.push_back(name);
                args.push_back(text);
            }
        };
        value("--link", "/tmp/x/tty");
        value("--baud", "115200");
        value("--flash-seconds", "0.25");
        value("--boot-seconds", "0");
        value("--events", "ev.log");
        value("--save-image", "image.hex");
        value("--save-memory", "memory.hex");
        // --fault adds up where --link and --baud replace: both faults must arrive, in this order,
        // as raw text in faultArgs and decoded in faults.
        value("--fault", "power-cycle=2");
        value("--fault", "chatter");
        args.insert(args.end(), {"--nmea", "--ignore-reset", "--once", "--pace"});

        const TParse parsed = Parse(args);
        ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.error;
        const Options& options = parsed.options;
        EXPECT_EQ(options.linkPath, "/tmp/x/tty");
        EXPECT_EQ(options.baud, 115200u);
        EXPECT_EQ(options.flashSeconds, 0.25);
        EXPECT_EQ(options.bootSeconds, 0.0);
        EXPECT_EQ(options.eventsPath, "ev.log");
        EXPECT_EQ(options.imagePath, "image.hex");
        EXPECT_EQ(options.memoryPath, "memory.hex");
        EXPECT_TRUE(options.nmea && options.ignoreReset && options.once && options.pace);
        EXPECT_EQ(options.faultArgs, (std::vector<std::string>{"power-cycle=2", "chatter"}));
        EXPECT_TRUE(options.faults.powerCycle);
        EXPECT_EQ(options.faults.powerCycleAfter, 2.0);
        EXPECT_TRUE(options.faults.chatter);
    }
}

// The repeat uses the other value form, so both forms must write to the same setting; the --baud
// between them keeps its own value.
TEST(SimOptions, AValueGivenTwiceKeepsTheLast) {
    const TParse parsed = Parse({"--link", "/tmp/a", "--baud", "4800", "--link=/tmp/b"});
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.linkPath, "/tmp/b");
    EXPECT_EQ(parsed.options.baud, 4800u);
}

TEST(SimOptions, HelpAndVersionWinOverRunning) {
    EXPECT_EQ(Parse({"--help"}).outcome, ParseOutcome::Help);
    // Help wins although --nmea, a valid option for a run, came first.
    EXPECT_EQ(Parse({"--nmea", "-h"}).outcome, ParseOutcome::Help);
    EXPECT_EQ(Parse({"--version"}).outcome, ParseOutcome::Version);
}

TEST(SimOptions, MistakesAreRefusedWithTheReason) {
    // Among the cases are text after a valid number (9600x), an infinite time, a value given to a
    // switch and a value left out.
    const struct {
        std::vector<std::string> args;
        // Only a fragment is compared, so the wording around it may change, but the message must
        // still hold the offending text or the rule that was broken.
        std::string reason;  // a part of the error
    } cases[] = {
        {{"--baud", "7"}, "must be 4800, 9600, 115200 or 400000, got '7'"},
        {{"--baud=9600x"}, "got '9600x'"},
        {{"--flash-seconds", "-1"}, "expects seconds (a number >= 0), got '-1'"},
        {{"--boot-seconds=soon"}, "got 'soon'"},
        {{"--flash-seconds=inf"}, "got 'inf'"},
        {{"--nmea=1"}, "nmea"},
        {{"--link"}, "--link"},
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"--fault", "no-such-fault"}, "no-such-fault"},
        {{"--fault", "silent-after-restart=1"}, "takes no value"},
        {{"--fault", "flash-fails", "--fault=flash-never-ends"}, "exclude each other"},
    };
    for (const auto& c : cases) {
        const TParse parsed = Parse(c.args);
        EXPECT_EQ(parsed.outcome, ParseOutcome::Error) << c.args.front();
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        EXPECT_FALSE(parsed.error.empty()) << c.args.front();
    }
}

TEST(SimOptions, HelpListsEveryOptionAndEveryFault) {
    const std::string help = HelpText("kavrin-sim");
    // rfind with position 0 looks only at the start, so the usage line must come first.
    EXPECT_EQ(help.rfind("Usage: kavrin-sim [OPTIONS]\n", 0), 0u);
    // The line break and two spaces in front and the space behind tie each option to the start of
    // its own line, so a mention inside another description does not count.
    for (const char* option : {"--link PATH", "--baud N", "--nmea", "--ignore-reset", "--once", "--pace",
                               "--flash-seconds S", "--boot-seconds S", "--events FILE", "--save-image FILE",
                               "--save-memory FILE", "--fault NAME[=VALUE]", "--help", "--version"})
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    // The fault list must appear in one piece, just as FaultHelp returns it.
    EXPECT_NE(help.find(FaultHelp()), std::string::npos);
}

}  // namespace
}  // namespace kavrin::sim
