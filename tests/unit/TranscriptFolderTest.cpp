// The wizard's transcripts: where they go on each system, how they are named, and that only the
// newest are kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "upgrade/TranscriptFolder.h"

namespace fs = std::filesystem;

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 2026-12-17T09:15:02Z
const system_clock::time_point Noon = system_clock::time_point(seconds(1797498902LL));

// The closure owns the map, so a pointer it returns stays good while the closure lives and its map
// is unchanged. A name that is missing gives nullptr and a name set to "" gives an empty string,
// which lets the cases tell unset from empty.
TEnvironment EnvironmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

// A folder of the test's own, empty at the start.
fs::path FreshFolder() {
    // The running test's name is part of the path, so two tests never share a folder.
    const fs::path folder =
        fs::path(::testing::TempDir()) /
        (std::string("kavrin-transcripts-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // This clears what an aborted run left behind. The folder itself is not created here, so
    // MakeTranscriptFolder has to do it before a file can go in.
    fs::remove_all(folder);
    return folder;
}

// The temporary stream closes at the end of the statement, so the file is on disk when this
// returns. The parent folder must exist already, and a failed open goes unnoticed.
void Touch(const fs::path& path) { std::ofstream(path) << "x\n"; }

}  // namespace

TEST(TranscriptFolderTest, TheFolderComesFromTheEnvironment) {
    const struct {
        std::map<std::string, std::string> Environment;
        std::string Folder;
    } cases[] = {
#ifdef _WIN32
        {{{"LOCALAPPDATA", "C:\\Users\\eng\\AppData\\Local"}}, "C:\\Users\\eng\\AppData\\Local\\KAVRIN"},
        {{{"USERPROFILE", "C:\\Users\\eng"}}, ""},
#else
        {{{"XDG_STATE_HOME", "/srv/state"}, {"HOME", "/home/eng"}}, "/srv/state/kavrin-upgrade"},
        {{{"XDG_STATE_HOME", "/srv/state/"}}, "/srv/state/kavrin-upgrade"},
        {{{"HOME", "/home/eng"}}, "/home/eng/.local/state/kavrin-upgrade"},
        // A relative XDG_STATE_HOME is not to be used.
        {{{"XDG_STATE_HOME", "state"}, {"HOME", "/home/eng"}}, "/home/eng/.local/state/kavrin-upgrade"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/eng"}}, "/home/eng/.local/state/kavrin-upgrade"},
        {{}, ""},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptFolder(EnvironmentOf(c.Environment)), c.Folder) << c.Folder;
    // With no environment to ask, the answer is the same empty string as when no usable variable
    // is set.
    EXPECT_EQ(TranscriptFolder(nullptr), "");
}

TEST(TranscriptFolderTest, NamesSortByTimeAndCarryThePortSafely) {
    const struct {
        std::string Port;
        std::string Name;
    } cases[] = {
        {"/dev/ttyUSB0", "20261217-091502Z-ttyUSB0.log"},
        {"COM3", "20261217-091502Z-COM3.log"},
        {"\\\\.\\COM12", "20261217-091502Z-COM12.log"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "20261217-091502Z-usb-FTDI_FT232R_A1B2-if00-port0.log"},
        {"rfc2217://10.0.0.7:4001", "20261217-091502Z-10.0.0.7_4001.log"},
        {"../../etc/passwd", "20261217-091502Z-passwd.log"},
        {"a b*?", "20261217-091502Z-a_b__.log"},
        {"/dev/", "20261217-091502Z-port.log"},
        {std::string(60, 'x'), "20261217-091502Z-" + std::string(40, 'x') + ".log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptFileName(Noon, c.Port), c.Name) << c.Port;
        // Builder and recogniser must agree on each of these names, the shortened and the
        // substituted ones included.
        EXPECT_TRUE(IsTranscriptFileName(c.Name)) << c.Name;
    }
    // The time comes first and in fixed width, so comparing names as text compares their times:
    // ...091502Z sorts before ...091503Z.
    EXPECT_LT(TranscriptFileName(Noon, "ttyS0"), TranscriptFileName(Noon + seconds(1), "ttyS0"));
    // Each name misses the pattern in one way: no stamp, an empty port, no "Z", a letter in the
    // date, another extension, a blank in the port.
    for (const char* other : {"notes.log", "20261217-091502Z-.log", "20261217-091502-COM3.log",
                              "2026121x-091502Z-COM3.log", "20261217-091502Z-COM3.txt", "20261217-091502Z-a b.log"})
        EXPECT_FALSE(IsTranscriptFileName(other)) << other;
}

TEST(TranscriptFolderTest, OnlyTheNewestAreKeptAndOtherFilesAreNeverTouched) {
    const fs::path folder = FreshFolder();
    std::string error;
    ASSERT_TRUE(MakeTranscriptFolder(folder.string(), error)) << error;
    // The 53 names are one second apart. With fifty kept by default, numbers 0 to 2 go and 3 to 52
    // stay.
    for (int i = 0; i < 53; ++i) Touch(folder / TranscriptFileName(Noon + seconds(i), "COM3"));
    Touch(folder / "notes.txt");
    // This name sorts before all the transcripts but ends in .txt, so pruning by order alone would
    // delete it first.
    Touch(folder / "00000000-000000Z-kept.txt");
    KeepNewestTranscripts(folder.string());
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ(fs::exists(folder / TranscriptFileName(Noon + seconds(i), "COM3")), i >= 3) << i;
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "00000000-000000Z-kept.txt"));
    KeepNewestTranscripts(folder.string(), 50);
    EXPECT_TRUE(fs::exists(folder / TranscriptFileName(Noon + seconds(3), "COM3"))) << "fifty stay fifty";
    KeepNewestTranscripts((folder / "missing").string());  // nothing to read: nothing happens
    fs::remove_all(folder);
}

TEST(TranscriptFolderTest, AFolderIsMadeForTheUserAloneOrTheReasonIsGiven) {
    const fs::path folder = FreshFolder();
    std::string error;
    // Neither "state" nor its parent exists yet, so the missing parents must be made as well.
    ASSERT_TRUE(MakeTranscriptFolder((folder / "state" / "kavrin-upgrade").string(), error)) << error;
    EXPECT_TRUE(fs::is_directory(folder / "state" / "kavrin-upgrade"));
#ifndef _WIN32
    // The mask drops the special bits such as set-group-id, which a parent folder may pass on, and
    // leaves the nine access bits to compare with 0700.
    EXPECT_EQ(fs::status(folder / "state" / "kavrin-upgrade").permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    EXPECT_TRUE(MakeTranscriptFolder((folder / "state" / "kavrin-upgrade").string(), error)) << "already there";
    Touch(folder / "file");
    // Clearing the text first proves that the message checked below comes from the call that
    // follows.
    error.clear();
    EXPECT_FALSE(MakeTranscriptFolder((folder / "file").string(), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // Here a plain file stands where a parent folder is needed, a different failure from the file
    // being the target itself.
    EXPECT_FALSE(MakeTranscriptFolder((folder / "file" / "below").string(), error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(folder);
}
