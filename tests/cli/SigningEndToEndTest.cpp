// Signed image files end to end: the command line built with the tests' throwaway keys, against the
// simulated receiver. A refused file ends the command with status 2 and its reason on stderr,
// before the receiver's port is ever opened; a signed one is sent byte for byte, and the records
// name the key that signed it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sim/driver/SimProcess.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/FileText.h"

namespace {

using kavrin::sim::test::SimProcess;

// The tests prepare files in the simulator's folder, run the command line as a separate process
// and then judge it from outside: exit status, stderr, the JSON lines on stdout, the log file, and
// the events and saved image of the simulated receiver. The fixture paths come from the build as
// string macros. Firmware is built from Fixtures, so it has to stay below it: constants of one
// source file are initialised from top to bottom.
const std::string Fixtures = KAVRIN_SIGNING_FIXTURES;
const std::string Program = KAVRIN_TEST_KEYS_CLI;
const std::string Firmware = Fixtures + "/images/firmware.hex";

// The temporary stream is flushed and closed when the statement ends, so the program started next
// reads the complete file. It does not create folders; the tests make them first.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Turns each line feed into a carriage return and line feed: "a\nb" becomes "a\r\nb". The input
// must have bare line feeds, since an existing pair would gain a second carriage return.
std::string WithCrLf(const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

class SigningEndToEndTest : public ::testing::Test {
protected:
    // Takes the receiver as a parameter because one test starts two. It returns void because
    // ASSERT_TRUE can be used just in functions that do. The path given to --save-image is where
    // the tests look for what arrived.
    void StartReceiver(SimProcess& receiver) {
        ASSERT_TRUE(receiver.Start({"--save-image", receiver.Path("img.hex"), "--flash-seconds", "0.1"}))
            << receiver.Error();
    }
    // Looks through the events reported so far, so a false answer means little right after a run;
    // the tests wait a moment before relying on it.
    static bool PortOpened(const SimProcess& receiver) {
        for (const auto& event : receiver.Events())
            if (event.Is("port_open")) return true;
        return false;
    }
    SimProcess sim;
};

// Each refused the same way: status 2, its own reason, nothing on stdout, the port never opened.
TEST_F(SigningEndToEndTest, TamperedOrForeignFilesNeverReachTheReceiver) {
    StartReceiver(sim);
    const std::string genuine = ReadFile(Firmware);
    const std::string signature = ReadFile(Firmware + ".minisig");
    ::mkdir(sim.Path("flipped").c_str(), 0755);
    ::mkdir(sim.Path("unsigned").c_str(), 0755);
    std::string flipped = genuine;
    // Flips a single bit of byte 200. The length stays the same and the genuine signature is
    // copied beside the file, so the changed content is the one thing that can cause the refusal.
    flipped[200] = static_cast<char>(flipped[200] ^ 0x04);
    WriteText(sim.Path("flipped/firmware.hex"), flipped);
    WriteText(sim.Path("flipped/firmware.hex.minisig"), signature);
    WriteText(sim.Path("unsigned/firmware.hex"), genuine);
    std::string edited = signature;
    // Both texts are 12 characters long, so the file keeps its length and layout. The search has
    // to succeed: with no match, replace would get npos as its position and throw.
    edited.replace(edited.find("version=2.26"), 12, "version=3.00");
    WriteText(sim.Path("edited.minisig"), edited);
    // Drops the last 40 characters, which leaves the file's end incomplete while its beginning
    // stays intact.
    WriteText(sim.Path("truncated.minisig"), signature.substr(0, signature.size() - 40));
    const auto signedBy = [](const char* name) { return Fixtures + "/signatures/" + name; };
    // Args is appended to the common arguments, and Refusal is a part of the message, not the
    // whole. Where a case gives no --signature, the signature is looked for beside the image as
    // its name plus ".minisig"; the reset-image case relies on this to pair the firmware with its
    // own genuine signature.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Refusal;
    } cases[] = {
        {"a flipped bit",
         {"--firmware-file", sim.Path("flipped/firmware.hex")},
         "the signature does not match the image"},
        {"an edited trusted comment",
         {"--firmware-file", Firmware, "--signature", sim.Path("edited.minisig")},
         "the trusted comment does not match its signature"},
        {"another file's signature",
         {"--firmware-file", Firmware, "--signature", signedBy("other-file.minisig")},
         "the signature does not match the image"},
        {"the firmware signature for the reset image",
         {"--no-firmware", "--reset-file", Firmware},
         "the image is signed as a firmware image, not as a settings-reset image"},
        {"an unknown key",
         {"--firmware-file", Firmware, "--signature", signedBy("unknown-key.minisig")},
         "that signed the image is not trusted"},
        {"a revoked key",
         {"--firmware-file", Firmware, "--signature", signedBy("revoked-key.minisig")},
         "that signed the image is revoked"},
        {"the legacy form",
         {"--firmware-file", Firmware, "--signature", signedBy("legacy.minisig")},
         "legacy form, which is not accepted"},
        {"a truncated signature file",
         {"--firmware-file", Firmware, "--signature", sim.Path("truncated.minisig")},
         "the signature file is unreadable"},
        {"no signature file",
         {"--firmware-file", sim.Path("unsigned/firmware.hex")},
         "no signature file " + sim.Path("unsigned/firmware.hex.minisig")},
    };
    // The nine cases share one receiver, so the port check after the loop speaks for all of them
    // together.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-p", sim.PortPath(), "--json"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TCliResult result = RunCli(Program, args, 30);
        ASSERT_TRUE(result.Exited) << c.Name;
        EXPECT_EQ(result.ExitStatus, 2) << c.Name << ": " << result.Err;
        EXPECT_TRUE(Contains(result.Err, c.Refusal)) << c.Name << ": " << result.Err;
        EXPECT_TRUE(Contains(result.Err, "Nothing was sent to the receiver.")) << c.Name << ": " << result.Err;
        // The JSON lines: the start with no images, then the result with the same reason.
        const std::vector<std::string> lines = result.OutLines();
        ASSERT_EQ(lines.size(), 2u) << c.Name << ": " << result.Out;
        // With exceptions switched off, text that is not JSON gives a discarded value instead of a
        // throw.
        const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
        EXPECT_EQ(last["exit_status"], 2) << c.Name;
        EXPECT_TRUE(Contains(last["text"].get<std::string>(), c.Refusal)) << c.Name << ": " << last;
    }
    // Gives the simulator time to report an opened port, so that the missing event below means it
    // did not happen and not that it was late.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(PortOpened(sim)) << "the receiver's port was never opened";
    EXPECT_FALSE(std::ifstream(sim.Path("img.hex")).good()) << "not a byte reached the receiver";
}

// The genuine file goes out as it was verified, and the records say who signed it.
TEST_F(SigningEndToEndTest, ASignedFileIsSentAndTheRecordsNameItsKey) {
    StartReceiver(sim);
    const std::string log = sim.Path("run.log");
    const TCliResult result =
        RunCli(Program, {"-p", sim.PortPath(), "--no-reset", "--firmware-file", Firmware, "--json", "--log", log}, 120);
    ASSERT_TRUE(result.Exited);
    ASSERT_EQ(result.ExitStatus, 0) << result.Err;
    // The saved image has CR LF where the fixture has bare line feeds, so the expected text is
    // converted before the two are compared.
    EXPECT_EQ(ReadFile(sim.Path("img.hex")), WithCrLf(ReadFile(Firmware)));
    const nlohmann::json start = nlohmann::json::parse(result.OutLines().front(), nullptr, false);
    ASSERT_EQ(start["type"], "start");
    EXPECT_EQ(start["verified"], true);
    // --no-reset leaves the firmware as the image at index 0. The reference points into start,
    // which has to stay alive as long as image is used.
    const nlohmann::json& image = start["images"][0];
    EXPECT_EQ(image["verified"], true);
    EXPECT_EQ(image["key_source"], "built-in primary");
    EXPECT_EQ(image["version"], "2.26");
    // The id as minisign printed it on the public key's comment line.
    const std::string publicKey = ReadFile(Fixtures + "/keys/primary.pub");
    // Takes the first line and then the word after its last blank: from a line ending in "public
    // key 12AB" that is "12AB".
    const std::string commentLine = publicKey.substr(0, publicKey.find('\n'));
    EXPECT_EQ(image["key_id"], commentLine.substr(commentLine.rfind(' ') + 1));
    // BLAKE2b-512 gives 64 bytes, written as 128 hex digits.
    EXPECT_EQ(image["blake2b"].get<std::string>().size(), 128u);
    // The closing line end is part of the searched text, so nothing may follow the digest on the
    // log's image line.
    EXPECT_TRUE(Contains(ReadFile(log), "signed by key " + image["key_id"].get<std::string>() +
                                            " (built-in primary), version 2.26, BLAKE2b-512 " +
                                            image["blake2b"].get<std::string>() + "\n"));
}

// --unsigned sends an unsigned file, and every record says it was not verified.
TEST_F(SigningEndToEndTest, UnsignedIsWarnedOfInEveryRecord) {
    StartReceiver(sim);
    const std::string path = sim.Path("lab.hex");
    // Copies the genuine image under a new name without its signature file, which is what makes it
    // unsigned.
    WriteText(path, ReadFile(Firmware));
    const std::string log = sim.Path("run.log");
    const TCliResult result = RunCli(
        Program, {"-p", sim.PortPath(), "--no-reset", "--unsigned", "--firmware-file", path, "--json", "--log", log},
        120);
    ASSERT_TRUE(result.Exited);
    ASSERT_EQ(result.ExitStatus, 0) << result.Err;
    // The same sentence is expected in two places: after the program's name on stderr and after
    // the kind "warning" in the log.
    const std::string warning =
        "WARNING: the firmware file " + path + " is sent without a signature check (--unsigned)";
    EXPECT_TRUE(Contains(result.Err, "kavrin-upgrade-cli: " + warning + "\n")) << result.Err;
    EXPECT_TRUE(Contains(ReadFile(log), " warning " + warning + "\n"));
    const nlohmann::json start = nlohmann::json::parse(result.OutLines().front(), nullptr, false);
    EXPECT_EQ(start["verified"], false);
    EXPECT_EQ(start["images"][0]["verified"], false);
}

// Many receivers: the image is checked before any run starts, and a refused one refuses them all.
TEST_F(SigningEndToEndTest, ARefusedImageRefusesEveryPortBeforeAnyIsOpened) {
    SimProcess other;
    StartReceiver(sim);
    StartReceiver(other);
    ::mkdir(sim.Path("unsigned").c_str(), 0755);
    WriteText(sim.Path("unsigned/firmware.hex"), ReadFile(Firmware));
    // Run without --json, so the refusal is judged from stderr. With several ports the closing
    // sentence says "any receiver" where a single port gets "the receiver".
    const TCliResult result = RunCli(Program,
                                     {"-p", sim.PortPath(), "-p", other.PortPath(), "--no-reset", "--firmware-file",
                                      sim.Path("unsigned/firmware.hex")},
                                     30);
    ASSERT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitStatus, 2) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "no signature file")) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "Nothing was sent to any receiver.")) << result.Err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(PortOpened(sim));
    EXPECT_FALSE(PortOpened(other));
}

}  // namespace
