// A write that meets a full pseudo-terminal: it takes what fits, waits for room in slices with the
// write-wait hook between them, and still ends by the far end's doing (all read, or hung up) or by
// what the hook throws.
#include <thread>
#include <vector>

#include "Comport/CommWriteWait.h"
#include "tests/pty_comm/PtyCommFixture.h"

using namespace std::chrono_literals;

namespace {

// More than a pseudo-terminal holds while nobody reads the far end.
std::string LargeCountingText() {
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('0' + i % 64);
    return text;
}

struct EStopWriting {};

// The hook of these tests: counts its runs and does what the test asks on one of them.
struct THookRecord {
    int Runs = 0;
    int ActOnRun = 0;
    std::function<void()> Act;
};
THookRecord* hookRecord = nullptr;

void RecordHook() {
    ++hookRecord->Runs;
    if (hookRecord->Runs == hookRecord->ActOnRun && hookRecord->Act) hookRecord->Act();
}

class TPtyWriteWaitTest : public TPtyCommTest {
protected:
    void SetUp() override {
        TPtyCommTest::SetUp();
        hookRecord = &Hook;
        CommWriteWait::SetHook(&RecordHook);
        Port.Open();
        Port.SetTimeouts({0, 0, 0, 0, 0});  // no write limit: only the far end ends a write
    }
    void TearDown() override {
        CommWriteWait::SetHook(nullptr);
        hookRecord = nullptr;
    }
    THookRecord Hook;
};

TEST_F(TPtyWriteWaitTest, TheHookRunsWhileTheWriteWaitsAndEveryByteArrivesInOrder) {
    const std::string text = LargeCountingText();
    std::string arrived;
    std::thread farEnd([this, &arrived, &text] {
        std::this_thread::sleep_for(300ms);  // the writer meets a full line and waits
        arrived = Pty.ReadFromPort(text.size(), 20s);
    });
    Port.WriteString(text.c_str());
    farEnd.join();
    EXPECT_EQ(arrived.size(), text.size());
    EXPECT_TRUE(arrived == text) << "partial writes lose, repeat or reorder nothing";
    EXPECT_GE(Hook.Runs, 2) << "a write waiting 300 ms runs the hook every few tens of milliseconds";
}

TEST_F(TPtyWriteWaitTest, AWriteThatNeverWaitsRunsNoHook) {
    Port.WriteString("?\r\n");
    EXPECT_EQ(Pty.ReadFromPort(3, 2s), "?\r\n");
    EXPECT_EQ(Hook.Runs, 0);
}

TEST_F(TPtyWriteWaitTest, AHangUpWhileTheWriteWaitsFailsIt) {
    Hook.ActOnRun = 2;
    Hook.Act = [this] { Pty.HangUp(); };
    const auto error = CommErrorFrom([this] { Port.WriteString(LargeCountingText().c_str()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, CommErrorCode::WriteFailed);
    EXPECT_EQ(error->SystemError, static_cast<uint32_t>(EIO));
    EXPECT_EQ(Hook.Runs, 2) << "the write ends at the hang-up, not at a later slice";
    EXPECT_TRUE(Port.IsOpen());
}

TEST_F(TPtyWriteWaitTest, WhatTheHookThrowsEndsTheWriteAndLeavesThePortUsable) {
    Hook.ActOnRun = 1;
    Hook.Act = [] { throw EStopWriting(); };
    const std::string text = LargeCountingText();
    EXPECT_THROW(Port.WriteString(text.c_str()), EStopWriting);
    EXPECT_EQ(Hook.Runs, 1);

    const std::string arrived = Pty.ReadFromPort(text.size(), 300ms);
    EXPECT_GT(arrived.size(), 0u);
    EXPECT_LT(arrived.size(), text.size());
    EXPECT_TRUE(text.compare(0, arrived.size(), arrived) == 0);

    Port.WriteString("C\r\n");
    EXPECT_EQ(Pty.ReadFromPort(3, 2s), "C\r\n");
}

}  // namespace
