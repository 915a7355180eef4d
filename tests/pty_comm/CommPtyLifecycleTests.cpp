// Opening, holding and releasing a real terminal: exclusive access, paths that are no terminal,
// closing twice, the destructor, and the far end hanging up.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/pty_comm/PtyCommFixture.h"

using namespace std::chrono_literals;

namespace {

// A fresh folder holding one plain file, removed afterwards.
class TScratchFolder {
public:
    TScratchFolder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. If it
        // fails, FPath stays empty, which is how the test and the destructor know there is no
        // folder.
        char pattern[] = "/tmp/kavrin-pty-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        FPath = pattern;
        // The file only has to exist, so it is closed again at once and stays empty.
        const int fd = open(PlainFile().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    ~TScratchFolder() {
        if (FPath.empty()) return;
        // rmdir removes only an empty folder, so the file has to go first.
        unlink(PlainFile().c_str());
        rmdir(FPath.c_str());
    }
    const std::string& Path() const { return FPath; }
    std::string PlainFile() const { return FPath + "/plain-file"; }

private:
    std::string FPath;
};

}  // namespace

TEST_F(TPtyCommTest, ASecondPortCannotOpenTheLineWhileTheFirstHoldsIt) {
    Port.Open();
    TCommPort second;
    second.SetPortName(Pty.TerminalPath());
    const auto error = CommErrorFrom([&] { second.Open(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, CommErrorCode::OpenFailed);
    // The system error tells a line held by another port from a missing path or a device of the
    // wrong kind.
    EXPECT_EQ(error->SystemError, static_cast<uint32_t>(EBUSY));
    EXPECT_FALSE(second.IsOpen());

    Port.Close();
    // The same object is used again, so this also shows that a failed open leaves a port able to
    // open later.
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST(TCommPortPathTest, APathThatNamesNoTerminalFailsToOpenAndLeavesNothingOpen) {
    TScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    struct TCase {
        const char* Name;
        std::string Path;
        int Errno;
    };
    // The plain file can be opened and only then proves to be no terminal, so a descriptor already
    // exists and has to be closed on the way out. The other two fail in the opening itself.
    const TCase cases[] = {
        {"missing", folder.Path() + "/missing", ENOENT},
        {"plain file", folder.PlainFile(), ENOTTY},
        {"folder", folder.Path(), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCommPort port;
        port.SetPortName(c.Path);
        // Counted after the folder and the port exist, so any difference later comes from Open
        // alone.
        const size_t descriptors = OpenDescriptorCount();
        const auto error = CommErrorFrom([&] { port.Open(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, CommErrorCode::OpenFailed);
        EXPECT_EQ(error->SystemError, static_cast<uint32_t>(c.Errno));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        // Closing a port whose open failed must raise no error.
        EXPECT_FALSE(CommErrorFrom([&] { port.Close(); }));
    }
}

TEST_F(TPtyCommTest, CloseReleasesTheLineAndASecondCloseDoesNothing) {
    const size_t descriptors = OpenDescriptorCount();
    Port.Open();
    EXPECT_TRUE(Pty.LineIsLocked());
    Port.Close();
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_FALSE(Pty.LineIsLocked());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    EXPECT_FALSE(CommErrorFrom([this] { Port.Close(); }));
    EXPECT_FALSE(Port.IsOpen());
    Port.Open();
    EXPECT_TRUE(Port.IsOpen());
}

TEST_F(TPtyCommTest, DestroyingAnOpenPortReleasesTheLine) {
    const size_t descriptors = OpenDescriptorCount();
    {
        // The port lives only in this block, and its destructor runs at the closing brace without
        // a call to Close.
        TCommPort port;
        port.SetPortName(Pty.TerminalPath());
        port.Open();
        EXPECT_TRUE(Pty.LineIsLocked());
    }
    EXPECT_FALSE(Pty.LineIsLocked());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(TPtyCommTest, AHangUpFailsAWaitingReadPromptlyAndEveryLaterTransfer) {
    Port.Open();
    // Both limits are ten seconds, far beyond the hang-up after 100 ms, so a read that ends soon
    // was ended by the hang-up and not by its time limit.
    Port.SetTimeouts({0, 0, 10000, 0, 10000});
    const auto start = TClock::now();
    std::thread farEnd([this] {
        std::this_thread::sleep_for(100ms);
        Pty.HangUp();
    });
    uint8_t byte = 0;
    const auto readError = CommErrorFrom([&] { Port.Read(&byte, 1); });
    const int64_t elapsed = MillisecondsSince(start);
    // The join comes before the first ASSERT, because a failing ASSERT leaves the function and
    // destroying a thread that is still joinable terminates the program.
    farEnd.join();
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->Code, CommErrorCode::ReadFailed);
    EXPECT_EQ(readError->SystemError, static_cast<uint32_t>(EIO));
    EXPECT_LT(elapsed, 100 + LateMarginMs);

    // The line is already dead here, so both transfers together must fail at once instead of
    // waiting out their ten seconds.
    const auto laterStart = TClock::now();
    const auto laterReadError = CommErrorFrom([&] { Port.Read(&byte, 1); });
    ASSERT_TRUE(laterReadError);
    EXPECT_EQ(laterReadError->Code, CommErrorCode::ReadFailed);
    const auto writeError = CommErrorFrom([this] { Port.WriteString("?\r\n"); });
    ASSERT_TRUE(writeError);
    EXPECT_EQ(writeError->Code, CommErrorCode::WriteFailed);
    EXPECT_EQ(writeError->SystemError, static_cast<uint32_t>(EIO));
    EXPECT_LT(MillisecondsSince(laterStart), LateMarginMs);

    // A hang-up does not close the port by itself; the owner still has to, and Close must succeed
    // on the dead line.
    EXPECT_TRUE(Port.IsOpen());
    EXPECT_FALSE(CommErrorFrom([this] { Port.Close(); }));
}
