// The command line: what it accepts, what it refuses before anything touches a port.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace {

using Args = std::vector<std::string>;

// An empty Error means that the command line was accepted. Both actions are on unless switched
// off, and an empty file name stands for the built-in image.
TEST(OptionsTest, DefaultsAreBothActionsWithTheBuiltInImages) {
    const TParsedOptions parsed = ParseOptions({"--port", "ttyUSB0"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options.Port, "ttyUSB0");
    EXPECT_TRUE(parsed.Options.Firmware);
    EXPECT_TRUE(parsed.Options.Reset);
    EXPECT_EQ(parsed.Options.FirmwareFile, "");
    EXPECT_EQ(parsed.Options.ResetFile, "");
    EXPECT_FALSE(parsed.Options.Quiet);
    EXPECT_FALSE(parsed.Options.Json);
    EXPECT_EQ(parsed.Options.LogFile, "");
}

TEST(OptionsTest, PortNameIsTakenExactlyAsGiven) {
    // The value may follow as a word of its own, after "=" or after the short option. In all three
    // forms the spaces around the name must stay, because the name is not trimmed.
    for (const Args& args : {Args{"--port", " COM3 "}, Args{"--port= COM3 "}, Args{"-p", " COM3 "}}) {
        const TParsedOptions parsed = ParseOptions(args);
        ASSERT_EQ(parsed.Error, "") << args[0];
        EXPECT_EQ(parsed.Options.Port, " COM3 ") << args[0];
    }
    // An "=" inside a value that is a word of its own does not split it.
    EXPECT_EQ(ParseOptions({"--port", "/tmp/a=b"}).Options.Port, "/tmp/a=b");
}

TEST(OptionsTest, EveryOptionIsRead) {
    // The options come in no special order and mix both ways of giving a value, so neither the
    // order nor the form may matter.
    const TParsedOptions parsed = ParseOptions({"--quiet", "--firmware-file", "fw.hex", "--reset-file=rs.hex", "--port",
                                                "/dev/pts/7", "--log", "s.log", "--json"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_TRUE(parsed.Options.Quiet);
    EXPECT_EQ(parsed.Options.FirmwareFile, "fw.hex");
    EXPECT_EQ(parsed.Options.ResetFile, "rs.hex");
    EXPECT_EQ(parsed.Options.Port, "/dev/pts/7");
    EXPECT_EQ(parsed.Options.LogFile, "s.log");
    EXPECT_TRUE(parsed.Options.Json);

    const TParsedOptions more = ParseOptions({"-p", "x", "--retries", "5", "--leave-in-bootloader"});
    ASSERT_EQ(more.Error, "");
    EXPECT_EQ(more.Options.Retries, 5);
    EXPECT_TRUE(more.Options.LeaveInBootloader);
    // Leaving the receiver in its bootloader does not switch on the restart command; the two are
    // separate flags, and giving both is refused.
    EXPECT_FALSE(more.Options.Restart);
    EXPECT_EQ(ParseOptions({"-p", "x"}).Options.Retries, 0);
    // The restart command takes several ports, retries and JSON output. It refuses the options
    // about images, as the table of bad command lines shows.
    const TParsedOptions restart = ParseOptions({"--restart", "-p", "a", "-p", "b", "--retries", "1", "--json"});
    ASSERT_EQ(restart.Error, "");
    EXPECT_TRUE(restart.Options.Restart);
    EXPECT_TRUE(restart.Options.ManyPorts());

    // Either action can be switched off alone. Switching off both is an error, since nothing would
    // be left to do.
    EXPECT_FALSE(ParseOptions({"--port", "x", "--no-firmware"}).Options.Firmware);
    EXPECT_FALSE(ParseOptions({"--port", "x", "--no-reset"}).Options.Reset);

    const TParsedOptions signature = ParseOptions({"-p", "x", "--firmware-file", "fw.hex", "--signature", "fw.sig"});
    ASSERT_EQ(signature.Error, "");
    EXPECT_EQ(signature.Options.SignatureFile, "fw.sig");
    EXPECT_FALSE(signature.Options.Unsigned);
    // A signature also goes with --check-file, which names one image file and needs no port.
    EXPECT_EQ(ParseOptions({"--check-file", "fw.hex", "--signature", "fw.sig"}).Error, "");
    const TParsedOptions lab = ParseOptions({"-p", "x", "--firmware-file", "fw.hex", "--unsigned"});
    ASSERT_EQ(lab.Error, "");
    EXPECT_TRUE(lab.Options.Unsigned);
}

TEST(OptionsTest, ShortOptionsMeanWhatTheLongOnesDo) {
    const TParsedOptions parsed = ParseOptions({"-q", "-p", "ttyS1"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_TRUE(parsed.Options.Quiet);
    EXPECT_EQ(parsed.Options.Port, "ttyS1");
    // The q takes no value, so the p after it in the same word takes the next argument as its
    // port.
    EXPECT_EQ(ParseOptions({"-qp", "ttyS2"}).Options.Port, "ttyS2") << "short flags combine";
    EXPECT_TRUE(ParseOptions({"-h"}).Options.Help);
    EXPECT_TRUE(ParseOptions({"-V"}).Options.Version);
}

// Several receivers: every -p in order, a file of more, and a limit; one -p alone stays a single run.
TEST(OptionsTest, SeveralPortsAreKeptInOrder) {
    const TParsedOptions many =
        ParseOptions({"-p", "ttyUSB1", "--port", "rfc2217://10.0.0.5:4001", "--max-parallel", "2", "--json"});
    // The highest number allowed; 65 is refused in the table of bad command lines.
    EXPECT_EQ(ParseOptions({"-p", "a", "-p", "b", "--max-parallel", "64"}).Options.MaxParallel, 64);
    ASSERT_EQ(many.Error, "");
    EXPECT_EQ(many.Options.Ports, (Args{"ttyUSB1", "rfc2217://10.0.0.5:4001"}));
    EXPECT_EQ(many.Options.MaxParallel, 2);
    EXPECT_TRUE(many.Options.ManyPorts());

    const TParsedOptions file = ParseOptions({"--ports-from", "rack.txt"});
    ASSERT_EQ(file.Error, "");
    EXPECT_EQ(file.Options.PortsFile, "rack.txt");
    // A ports file counts as many ports by the option alone, whatever number of ports it lists.
    EXPECT_TRUE(file.Options.ManyPorts());

    const TParsedOptions one = ParseOptions({"-p", "ttyUSB1"});
    EXPECT_EQ(one.Options.Port, "ttyUSB1");
    EXPECT_FALSE(one.Options.ManyPorts());
    // Zero means that no limit was given. It cannot be mistaken for a user's value, because the
    // option accepts 1 to 64.
    EXPECT_EQ(one.Options.MaxParallel, 0);
}

TEST(OptionsTest, CommandsBesideTheUpgradeNeedNoPort) {
    // The flag is held as a pointer to a member of TCliOptions, so one loop can check a different
    // field for each command.
    const struct {
        Args Arguments;
        bool TCliOptions::*Flag;
    } cases[] = {
        {{"--help"}, &TCliOptions::Help},
        {{"--version"}, &TCliOptions::Version},
        {{"--list-ports"}, &TCliOptions::ListPorts},
        {{"--info"}, &TCliOptions::Info},
    };
    for (const auto& c : cases) {
        const TParsedOptions parsed = ParseOptions(c.Arguments);
        EXPECT_EQ(parsed.Error, "") << c.Arguments[0];
        EXPECT_TRUE(parsed.Options.*c.Flag) << c.Arguments[0];
    }
    const TParsedOptions check = ParseOptions({"--check-file", "f.hex"});
    EXPECT_EQ(check.Error, "");
    EXPECT_EQ(check.Options.CheckFile, "f.hex");
    // Probing is a command too, but it listens to a port and so has to be given one.
    const TParsedOptions probe = ParseOptions({"--probe", "-p", "ttyUSB0"});
    EXPECT_EQ(probe.Error, "");
    EXPECT_TRUE(probe.Options.Probe);
    EXPECT_EQ(probe.Options.Port, "ttyUSB0");
}

// Kept in one place because several rows expect it. It is also the answer when --port or -p comes
// last with no value after it, while an empty value gets a message about the value.
const std::string PortNeeded = "a port is needed: --port NAME (or --list-ports, --probe, --check-file, --info)";

// Each row is one command line and a part of the error it must give. The parser alone is called,
// so these mistakes are found without opening a port or reading a file.
TEST(OptionsTest, BadCommandLinesAreRefusedWithTheReason) {
    // The numbers are tried just outside their limits: 0 and 65 for 1 to 64, -1 and 6 for 0 to 5.
    // Text and fractions are refused as well, and 99999999999, too large for a 32-bit integer,
    // must give the range message instead of wrapping round to some accepted number.
    const struct {
        // Repeats are judged by what they name: different ports may follow each other, but the
        // same port twice is refused, also when one is given with -p and the other with --port.
        // The same holds for a flag given once short and once long.
        Args Arguments;
        // For device servers, the scheme is recognised in capitals too, and the colons inside
        // [::1] do not count as a port number. A port of 70000 is refused because it is above
        // 65535. Asking for help does not excuse an unknown option beside it.
        std::string ErrorHolds;
    } cases[] = {
        {{}, PortNeeded},
        {{"--quiet"}, PortNeeded},
        {{"--port"}, PortNeeded},
        {{"-q", "-p"}, PortNeeded},
        {{"--port="}, "--port"},
        {{"--port", ""}, "needs a non-empty value"},
        {{"--port", "a", "--port", "a"}, "--port a given twice"},
        {{"-p", "a", "-p", "b", "--port", "b"}, "--port b given twice"},
        {{"-p", "a", "--max-parallel", "0"}, "--max-parallel: must be a whole number from 1 to 64, not 0"},
        {{"-p", "a", "--max-parallel", "abc"}, "--max-parallel: must be a whole number from 1 to 64, not abc"},
        {{"-p", "a", "--max-parallel", "-1"}, "must be a whole number from 1 to 64, not -1"},
        {{"-p", "a", "--max-parallel", "65"}, "must be a whole number from 1 to 64, not 65"},
        {{"-p", "a", "--max-parallel", "2.5"}, "must be a whole number from 1 to 64, not 2.5"},
        {{"-p", "a", "--max-parallel", "99999999999"}, "must be a whole number from 1 to 64"},
        {{"-p", "a", "--retries", "6"}, "--retries: must be a whole number from 0 to 5, not 6"},
        {{"-p", "a", "--retries", "abc"}, "--retries: must be a whole number from 0 to 5, not abc"},
        {{"-p", "a", "--retries", "-1"}, "must be a whole number from 0 to 5, not -1"},
        {{"--restart"}, PortNeeded},
        {{"--restart", "-p", "a", "--no-reset"}, "excludes"},
        {{"--restart", "-p", "a", "--firmware-file", "f.hex"}, "excludes"},
        {{"--restart", "-p", "a", "--leave-in-bootloader"}, "excludes"},
        {{"--restart", "--info"}, "excludes"},
        {{"--probe", "-p", "a", "--restart"}, "excludes"},
        {{"--probe", "-p", "a", "-p", "b"}, "--probe listens to one port"},
        {{"--probe", "--ports-from", "f"}, "excludes"},
        {{"--port", "a", "-q", "--quiet"}, "--quiet given twice"},
        {{"--port", "a", "--bogus"}, "--bogus"},
        {{"--port", "a", "ttyS1"}, "ttyS1"},
        {{"--port", "a", "--quiet=yes"}, "quiet"},
        {{"--port", "a", "--no-firmware", "--no-reset"}, "leave nothing to do"},
        {{"--port", "a", "--no-firmware", "--firmware-file", "f.hex"}, "--no-firmware excludes --firmware-file"},
        {{"--port", "a", "--no-reset", "--reset-file", "r.hex"}, "--no-reset excludes --reset-file"},
        {{"--help", "--bogus"}, "--bogus"},
        {{"--log", ""}, "needs a non-empty value"},
        // One command at a time, and the commands that do not upgrade take none of its options.
        {{"--info", "--list-ports"}, "excludes"},
        {{"--check-file", "f.hex", "--port", "a"}, "excludes"},
        {{"--check-file", "f.hex", "--json"}, "excludes"},
        {{"--info", "--firmware-file", "f.hex"}, "excludes"},
        {{"--probe"}, "--probe listens to a port: --probe --port NAME"},
        // A device server's address without its port number is a mistake of the command line.
        {{"--port", "rfc2217://127.0.0.1"}, "a device server is named rfc2217://HOST:PORT or socket://HOST:PORT"},
        {{"--port", "socket://station-7:"}, "rfc2217://HOST:PORT or socket://HOST:PORT"},
        {{"--port", "RFC2217://[::1]"}, "rfc2217://HOST:PORT or socket://HOST:PORT"},
        {{"--port", "rfc2217://127.0.0.1:70000"}, "PORT a number from 1 to 65535"},
        {{"--probe", "--port", "rfc2217://host"}, "rfc2217://HOST:PORT or socket://HOST:PORT"},
        {{"--probe", "-p", "a", "--no-reset"}, "excludes"},
        // A signature belongs to one image file; --unsigned says there is none to check.
        {{"-p", "a", "--signature", "f.minisig"}, "--signature names the signature of one image file"},
        {{"-p", "a", "--firmware-file", "f.hex", "--reset-file", "r.hex", "--signature", "f.minisig"},
         "keep each signature beside its file"},
        {{"-p", "a", "--firmware-file", "f.hex", "--signature", "f.minisig", "--unsigned"}, "excludes"},
        {{"--info", "--unsigned"}, "excludes"},
    };
    for (const auto& c : cases) {
        const std::string error = ParseOptions(c.Arguments).Error;
        // The part is searched for anywhere in the message, so a row that expects "excludes"
        // leaves open which two options the message names. On failure both the arguments and the
        // whole error are printed, since the rows have no names.
        EXPECT_NE(error.find(c.ErrorHolds), std::string::npos)
            << "arguments: " << ::testing::PrintToString(c.Arguments) << "\nerror: " << error;
    }
}

TEST(OptionsTest, VersionNamesTheProgramAndItsRelease) {
    // With a start position of 0, rfind can match only at the beginning, so this checks a prefix.
    // The rest of the release number is left free and may change without touching the test.
    EXPECT_EQ(VersionText().rfind("kavrin-upgrade-cli 2.", 0), 0u) << VersionText();
}

// The help names the ports and the ways to cancel of the system the program runs on.
TEST(OptionsTest, HelpSpeaksOfThisSystemsPortsAndCancelling) {
    const std::string help = UsageText();
#ifdef _WIN32
    // The second name is \\.\COM12 once the escapes are read, the form Windows needs for port
    // numbers above 9.
    const std::vector<std::string> said = {"COM3", "\\\\.\\COM12", "Ctrl-C"};
    // The words of the other systems must be absent as well, so help text that lists every
    // system's ports would fail.
    const std::vector<std::string> unsaid = {"/dev/", "ttyUSB", "SIGHUP", "SIGINT"};
#else
    const std::vector<std::string> said = {"/dev/ttyUSB0", "SIGINT, SIGTERM or SIGHUP"};
    const std::vector<std::string> unsaid = {"COM3", "Ctrl-C"};
#endif
    for (const std::string& part : said) EXPECT_NE(help.find(part), std::string::npos) << part;
    for (const std::string& part : unsaid) EXPECT_EQ(help.find(part), std::string::npos) << part;
}

TEST(OptionsTest, HelpNamesEveryOptionAndFitsEightyColumns) {
    const std::string help = UsageText();
    // The entries hold the short form and the name of the value as the help prints them, such as
    // "-p,--port NAME", so a change in either fails here. A new option has to be added by hand,
    // because the list is not taken from the parser.
    for (const char* option : {"-p,--port NAME",
                               "--no-firmware",
                               "--no-reset",
                               "--firmware-file FILE",
                               "--reset-file FILE",
                               "--signature FILE",
                               "--unsigned",
                               "--log FILE",
                               "--json",
                               "-q,--quiet",
                               "--check-file FILE",
                               "--info",
                               "--probe",
                               "--list-ports",
                               "-V,--version",
                               "-h,--help",
                               "Exit status",
                               "--retries N",
                               "--leave-in-bootloader",
                               "--restart"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::istringstream lines(help);
    // The size counts bytes, which equals columns as long as the help is plain ASCII; a character
    // of several bytes would make a line count as longer than it looks. Exactly 80 is still
    // allowed.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
