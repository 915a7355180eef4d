// The command line: what it accepts, what it refuses before anything touches a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Options.h"

namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, DefaultsAreBothActionsWithTheBuiltInImages) {
    const TParsedOptions parsed = ParseOptions({"--port", "ttyUSB0"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options.Port, "ttyUSB0");
    EXPECT_TRUE(parsed.Options.Firmware);
    EXPECT_TRUE(parsed.Options.Reset);
    EXPECT_EQ(parsed.Options.FirmwareFile, "");
    EXPECT_EQ(parsed.Options.ResetFile, "");
    EXPECT_FALSE(parsed.Options.Quiet);
}

TEST(OptionsTest, PortNameIsTakenExactlyAsGiven) {
    for (const Args& args : {Args{"--port", " COM3 "}, Args{"--port= COM3 "}}) {
        const TParsedOptions parsed = ParseOptions(args);
        ASSERT_EQ(parsed.Error, "") << args[0];
        EXPECT_EQ(parsed.Options.Port, " COM3 ") << args[0];
    }
    EXPECT_EQ(ParseOptions({"--port", "/tmp/a=b"}).Options.Port, "/tmp/a=b");
}

TEST(OptionsTest, EveryOptionIsRead) {
    const TParsedOptions parsed =
        ParseOptions({"--quiet", "--firmware-file", "fw.hex", "--reset-file=rs.hex", "--port", "/dev/pts/7"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_TRUE(parsed.Options.Quiet);
    EXPECT_EQ(parsed.Options.FirmwareFile, "fw.hex");
    EXPECT_EQ(parsed.Options.ResetFile, "rs.hex");
    EXPECT_EQ(parsed.Options.Port, "/dev/pts/7");

    EXPECT_FALSE(ParseOptions({"--port", "x", "--no-firmware"}).Options.Firmware);
    EXPECT_FALSE(ParseOptions({"--port", "x", "--no-reset"}).Options.Reset);
}

TEST(OptionsTest, HelpVersionAndListingNeedNoPort) {
    EXPECT_TRUE(ParseOptions({"--help"}).Options.Help);
    EXPECT_TRUE(ParseOptions({"--version"}).Options.Version);
    EXPECT_TRUE(ParseOptions({"--list-ports"}).Options.ListPorts);
    for (const Args& args : {Args{"--help"}, Args{"--version"}, Args{"--list-ports"}})
        EXPECT_EQ(ParseOptions(args).Error, "") << args[0];
}

TEST(OptionsTest, BadCommandLinesAreRefusedWithTheReason) {
    const struct {
        Args Arguments;
        std::string ErrorHolds;
    } cases[] = {
        {{}, "--port NAME is required"},
        {{"--quiet"}, "--port NAME is required"},
        {{"--port"}, "--port needs a value"},
        {{"--port="}, "--port needs a non-empty value"},
        {{"--port", ""}, "--port needs a non-empty value"},
        {{"--port", "a", "--port", "b"}, "--port given twice"},
        {{"--port", "a", "--bogus"}, "unknown argument: --bogus"},
        {{"--port", "a", "ttyS1"}, "unknown argument: ttyS1"},
        {{"--port", "a", "--quiet=yes"}, "unknown argument: --quiet=yes"},
        {{"--port", "a", "--no-firmware", "--no-reset"}, "leave nothing to do"},
        {{"--port", "a", "--no-firmware", "--firmware-file", "f.hex"},
         "--firmware-file cannot be used with --no-firmware"},
        {{"--port", "a", "--no-reset", "--reset-file", "r.hex"}, "--reset-file cannot be used with --no-reset"},
        {{"--help", "--bogus"}, "unknown argument: --bogus"},
    };
    for (const auto& c : cases) {
        const std::string error = ParseOptions(c.Arguments).Error;
        EXPECT_NE(error.find(c.ErrorHolds), std::string::npos)
            << "arguments: " << ::testing::PrintToString(c.Arguments) << "\nerror: " << error;
    }
}

TEST(OptionsTest, VersionNamesTheProgramAndItsRelease) {
    EXPECT_EQ(VersionText().rfind("kavrin-upgrade-cli 2.", 0), 0u) << VersionText();
    EXPECT_NE(UsageText().find("--firmware-file FILE"), std::string::npos);
}

}  // namespace
