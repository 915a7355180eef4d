// Image upload and flashing on the fake device and the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "procedures/ReceiverLine.h"
#include "procedures/Upload.h"
#include "tests/support/FakeSerial.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ScriptedBootloader.h"
#include "tests/support/VirtualHost.h"

namespace {

// A record for 16 data bytes is ":" plus 42 characters plus CR LF, 45 bytes in all.
std::string Record(int dataBytes) {
    // Well-formed enough for the program, which never parses records.
    return ":" + std::string(static_cast<size_t>(dataBytes) * 2 + 10, 'A') + "\r\n";
}

// The lines are equally long, so the share of lines sent equals the share of bytes sent. The
// progress test depends on this.
std::string Records(int count) {
    std::string image;
    for (int i = 0; i < count; ++i) image += Record(16);
    return image;
}

// Drives UploadStep by hand against the scripted bootloader. A test calls Prepare to load an image
// and set the state to Start, then steps once, to a given state or to the end, and checks the
// state, the writes and the log.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeSerial();
        bootloader = std::make_unique<TScriptedBootloader>();
        line.CommPort.SetBaudRate(115200);
        line.CommPort.Open();
    }
    // The image lives in a buffer of exactly its size, so reading past it is caught.
    void Prepare(const std::string& image, int32_t flash = 1, int32_t restart = 1) {
        // ImageData points into this buffer, so it must be set again after each assign, which may
        // move the storage.
        buffer.assign(image.begin(), image.end());
        // An empty vector may still return a non-null data(), so the empty image is given an
        // explicit null.
        upload.ImageData = buffer.empty() ? nullptr : buffer.data();
        upload.ImageSize = static_cast<int32_t>(buffer.size());
        upload.FlashAfterUpload = flash;
        upload.RestartAfterUpload = restart;
        upload.State = UploadState::Start;
    }
    // Steps until the upload is Done or Failed and returns the number of calls. The limit keeps a
    // state that never moves on from hanging the test, and the clock gains 20 ms between steps as
    // it would in a polling caller.
    int RunToEnd(int maxCalls = 100000) {
        int calls = 0;
        while (upload.State != UploadState::Done && upload.State != UploadState::Failed && calls < maxCalls) {
            UploadStep(upload, line);
            VirtualHost().Advance(20);
            ++calls;
        }
        return calls;
    }
    // The writes between "R" and "C": the lines as they went out.
    std::vector<std::string> LinesWritten() const {
        std::vector<std::string> lines;
        bool inside = false;
        for (const auto& write : FakeSerial().Writes) {
            if (write.Bytes == "R\r\n") {
                inside = true;
                // A new "R" begins another upload, so after several runs only the lines of the
                // last one are returned.
                lines.clear();
            } else if (write.Bytes == "C\r\n") {
                inside = false;
            } else if (inside) {
                lines.push_back(write.Bytes);
            }
        }
        return lines;
    }
    // Stops as soon as the state is reached, before the work of that state is done, so the next
    // UploadStep is the one under test. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void RunUntilState(UploadState state) {
        for (int calls = 0; upload.State != state && calls < 10000; ++calls) UploadStep(upload, line);
        ASSERT_EQ(upload.State, state);
    }

    TVirtualHostScope host;
    TRecordingSink sink;
    TImageUpload upload;
    TReceiverLine line;
    std::unique_ptr<TScriptedBootloader> bootloader;
    std::vector<uint8_t> buffer;
};

// One image and what must become of it: the exact writes in sent, and in counted how many of them
// begin with ":" and so count as record lines.
struct LineShape {
    const char* name;
    std::string image;
    std::vector<std::string> sent;
    int counted;
};

class LineShapeTest : public UploadTest, public ::testing::WithParamInterface<LineShape> {};

TEST_P(LineShapeTest, LinesGoOutWithTheirEndsRepairedAndRecordLinesCounted) {
    const LineShape& shape = GetParam();
    // Neither flash nor restart is asked for, so the run ends after the count check and the writes
    // of interest are those of the upload.
    Prepare(shape.image, 0, 0);
    RunToEnd();
    EXPECT_EQ(upload.State, UploadState::Done);
    EXPECT_EQ(LinesWritten(), shape.sent);
    EXPECT_EQ(upload.LinesSent, shape.counted);
    EXPECT_EQ(upload.ProgressPercent, 100);
}

// The cases take off one character with substr(1) to make room for the ":", so the line before its
// LF is exactly 9997 or 9998 characters long.
const std::string Long9997(9997, 'B');
const std::string Long9998(9998, 'B');

// The long cases show that one write holds at most 9999 bytes. A line of 9997 characters has room
// for CR and LF; one of 9998 would reach 10000 with both, so its LF stays bare. With 10001
// characters before CR LF, the first write takes ":" and 9998 letters, and "CC" with the line end
// follows. That rest has no ":" and is not counted.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LineShapeTest,
    ::testing::Values(
        LineShape{"CrLfKept", ":0100000000FF\r\n:00000001FF\r\n", {":0100000000FF\r\n", ":00000001FF\r\n"}, 2},
        LineShape{"LfBecomesCrLf", ":0100000000FF\n:00000001FF\n", {":0100000000FF\r\n", ":00000001FF\r\n"}, 2},
        LineShape{"LoneLfBecomesCrLfNotCounted", "\n:00000001FF\r\n", {"\r\n", ":00000001FF\r\n"}, 1},
        LineShape{"LastLineWithoutLf", ":0100000000FF\r\n:00000001FF", {":0100000000FF\r\n", ":00000001FF"}, 2},
        LineShape{"NonRecordLinesSentNotCounted", "hello\r\n:00000001FF\r\n", {"hello\r\n", ":00000001FF\r\n"}, 1},
        LineShape{"Line9997EndingInCrKept",
                  ":" + Long9997.substr(1, 9995) + "\r\n",
                  {":" + Long9997.substr(1, 9995) + "\r\n"},
                  1},
        LineShape{"Line9997GetsCr", ":" + Long9997.substr(1) + "\n", {":" + Long9997.substr(1) + "\r\n"}, 1},
        LineShape{"Line9998KeepsABareLf", ":" + Long9998.substr(1) + "\n", {":" + Long9998.substr(1) + "\n"}, 1},
        LineShape{
            "Line10001IsSplit", ":" + std::string(10000, 'C') + "\r\n", {":" + std::string(9998, 'C'), "CC\r\n"}, 1},
        LineShape{"EmptyLinesBetween", "\r\n\n:00000001FF\r\n", {"\r\n", "\r\n", ":00000001FF\r\n"}, 1},
        LineShape{"BlankLinesAfterTheEndRecordNotSent",
                  ":0100000000FF\r\n:00000001FF\r\n\r\n \t\n\n",
                  {":0100000000FF\r\n", ":00000001FF\r\n"},
                  2},
        LineShape{"TextAfterTheEndRecordStillSent", ":00000001FF\r\n\r\nx\r\n", {":00000001FF\r\n", "x\r\n"}, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UploadTest, FullRunSpeaksTheDialogueInOrder) {
    // 120 records and the closing line make the 121 that the count and the log must show.
    const std::string image = Records(120) + ":00000001FF\r\n";
    Prepare(image, 1, 1);
    RunToEnd();
    EXPECT_EQ(upload.State, UploadState::Done);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"R", "C", "W", "S"}));
    // The lines already end in CR LF, so the bootloader must receive the image byte for byte.
    EXPECT_EQ(bootloader->Image, image);
    EXPECT_EQ(upload.LinesSent, 121);
    const std::vector<std::string> expected = {"Flushing serial port",
                                               "Resetting DSP linecounter",
                                               "Uploading firmware...",
                                               "121 lines uploaded",
                                               "File uploaded OK",
                                               "Flash command given",
                                               "Status: -Erasing Flash ROM...Ok",
                                               "Status: -Programming Flash ROM...Ok",
                                               "Status: -Verifying Flash ROM...Ok",
                                               "Flash succesful!"};
    // The whole log is compared, so an extra line fails the test too, a progress report for
    // instance.
    EXPECT_EQ(sink.LogLines, expected);
}

TEST_F(UploadTest, FiftyLinesACallAndTheEndNoticedAtTheStartOfAPass) {
    Prepare(Records(50), 0, 0);
    RunUntilState(UploadState::Sending);
    // Drops the "R" and whatever went before, so that the sizes below count image lines only.
    FakeSerial().Writes.clear();
    UploadStep(upload, line);
    EXPECT_EQ(FakeSerial().Writes.size(), 50u);
    EXPECT_EQ(upload.State, UploadState::Sending);
    // The first pass sent all fifty lines without noticing that the image was used up. This one
    // finds nothing left, reports the total and moves on.
    UploadStep(upload, line);
    EXPECT_EQ(FakeSerial().Writes.size(), 50u) << "the extra call only reports";
    EXPECT_EQ(upload.State, UploadState::VerifyCount);
    EXPECT_EQ(sink.LogLines.back(), "50 lines uploaded");
    EXPECT_EQ(upload.ProgressPercent, 100);
}

TEST_F(UploadTest, ProgressIsReportedOnTheStatusLineEveryHundredRecordLines) {
    // Lines of equal length: the share of the bytes sent, the line just sent included, truncated.
    // With 240 lines 101/240 is 42.08 % (41 without the line just sent) and 201/240 is 83.75 %
    // (84 if it were rounded).
    const struct {
        int Lines;
        std::vector<std::string> Reports;
    } cases[] = {
        {250, {"0 lines uploaded (0%)", "100 lines uploaded (40%)", "200 lines uploaded (80%)"}},
        {240, {"0 lines uploaded (0%)", "100 lines uploaded (42%)", "200 lines uploaded (83%)"}},
    };
    for (const auto& c : cases) {
        // Renews the fake port and the bootloader but not the sink, whose two lists are cleared
        // next so that reports of the first case do not count for the second.
        SetUp();
        sink.StatusHistory.clear();
        sink.LogLines.clear();
        // With 250 lines the shares are 1/250, 101/250 and 201/250, that is 0.4, 40.4 and 80.4 %,
        // cut to 0, 40 and 80.
        Prepare(Records(c.Lines), 0, 0);
        RunUntilState(UploadState::VerifyCount);
        std::vector<std::string> reports;
        for (const auto& text : sink.StatusHistory)
            if (text.find("lines uploaded (") != std::string::npos) reports.push_back(text);
        EXPECT_EQ(reports, c.Reports) << c.Lines << " lines";
        EXPECT_EQ(upload.ProgressPercent, 100) << c.Lines << " lines";
        // Progress goes to the status line alone; in the log it would bury the steps of the run.
        for (const auto& logged : sink.LogLines) EXPECT_EQ(logged.find("lines uploaded ("), std::string::npos);
    }
}

// One reply to "C" and the verdict on it. The mismatch text is used only where agrees is false.
struct CountAnswer {
    const char* name;
    std::string answer;
    bool agrees;
    std::string mismatch;
};

class CountAnswerTest : public UploadTest, public ::testing::WithParamInterface<CountAnswer> {};

TEST_P(CountAnswerTest, TheCountAfterThePlusDecides) {
    const CountAnswer& c = GetParam();
    // The scripted count is switched off, so the reply placed below is the only one the step can
    // find.
    bootloader->AnswerCount = false;
    Prepare(Records(123), 0, 0);
    RunUntilState(UploadState::VerifyCount);
    // The reply waits in the port before "C" is even sent. The line without a "+" in front of it
    // must be skipped and not taken as the count.
    FakeSerial().ArriveNow("garbage\r\n" + c.answer + "\r\n");
    UploadStep(upload, line);
    if (c.agrees) {
        EXPECT_EQ(upload.State, UploadState::FlashOrNot);
        EXPECT_EQ(sink.LogLines.back(), "File uploaded OK");
    } else {
        EXPECT_EQ(upload.State, UploadState::Failed);
        EXPECT_EQ(sink.LogLines.back(), c.mismatch);
    }
}

// Blanks and a sign after the "+" are accepted, and reading stops at the first character that is
// not a digit. No digits at all count as 0, and a number too large is held at 2147483647, the
// highest 32-bit value, so it can't wrap round to a matching count.
INSTANTIATE_TEST_SUITE_P(
    Answers, CountAnswerTest,
    ::testing::Values(
        CountAnswer{"Plain", "+123", true, ""}, CountAnswer{"LeadingBlank", "+ 123", true, ""},
        CountAnswer{"LeadingTab", "+\t+123", true, ""}, CountAnswer{"TrailingText", "+123 lines", true, ""},
        CountAnswer{"NoDigits", "+", false, "Mismatch: uploaded 123 lines; DSP reported 0 lines received"},
        CountAnswer{"Negative", "+-1", false, "Mismatch: uploaded 123 lines; DSP reported -1 lines received"},
        CountAnswer{"OneMore", "+124", false, "Mismatch: uploaded 123 lines; DSP reported 124 lines received"},
        CountAnswer{"Absurd", "+99999999999999999999", false,
                    "Mismatch: uploaded 123 lines; DSP reported 2147483647 lines received"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UploadTest, StatusLinesWithoutTheSuccessTextKeepFlashing) {
    // Neither line contains the verifying text with "Ok", and a reported FAILED does not end the
    // wait either.
    bootloader->FlashStatus = {"-Erasing 100%\r\n", "-Verifying Flash ROM...FAILED\r\n"};
    Prepare(Records(3), 1, 1);
    RunUntilState(UploadState::Flashing);
    // Each step takes one status line, logs it and returns, so the caller gets a turn between
    // lines.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Flashing);
    EXPECT_EQ(sink.LogLines.back(), "Status: -Erasing 100%");
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Flashing);
    EXPECT_EQ(sink.LogLines.back(), "Status: -Verifying Flash ROM...FAILED");
    // The "+" line is passed over because the flash wait looks for status lines, which begin with
    // "-". Text after the "Ok" does not spoil the success.
    FakeSerial().ArriveNow("+noise\r\n-Verifying Flash ROM...Ok, 0 errors\r\n");
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Restart);
    EXPECT_EQ(sink.LogLines.back(), "Flash succesful!");
}

TEST_F(UploadTest, NoFlashAndNoRestartWhenNotAsked) {
    Prepare(Records(3), 0, 0);
    RunUntilState(UploadState::FlashOrNot);
    // The Restart state is entered even if no flash was asked for, and the next step then finishes
    // without sending "S".
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Restart);
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Done);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"R", "C"}));
}

TEST_F(UploadTest, ResetTimeoutAfterExactly1000SecondsKeepsTheStateAndResends) {
    bootloader->AnswerReset = false;
    Prepare(Records(3));
    RunUntilState(UploadState::ResetLineCount);
    const int32_t before = VirtualHost().Now();
    // A single step blocks for the whole limit of virtual time, 1000000 ms. The checks allow 10 ms
    // more for the last wait.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::ResetLineCount);
    EXPECT_GE(VirtualHost().Now() - before, 1000000);
    EXPECT_LE(VirtualHost().Now() - before, 1000010);
    EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to reset line counter");
    // The last countdown text is the entry before the final one in the status history.
    EXPECT_EQ(sink.StatusHistory[sink.StatusHistory.size() - 2], "Waiting for '+' (999 seconds)");
    bootloader->AnswerReset = true;
    // The state was kept, so simply calling again sends a second "R", and this time the answer
    // moves the upload on.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Sending);
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"R", "R"}));
}

TEST_F(UploadTest, AnswerJustBeforeTheLimitIsTaken) {
    bootloader->AnswerReset = false;
    Prepare(Records(3));
    RunUntilState(UploadState::ResetLineCount);
    // Due 10 ms before the limit of 1000000 ms, so it must still be accepted.
    FakeSerial().Arrive(VirtualHost().Now() + 999990, "+OK\r\n");
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Sending);
}

TEST_F(UploadTest, CountTimeoutFails) {
    bootloader->AnswerCount = false;
    Prepare(Records(3));
    RunUntilState(UploadState::VerifyCount);
    // A missing count ends the upload, unlike a missing answer to "R", which leaves the state as
    // it is for another try.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Failed);
    EXPECT_EQ(sink.LogLines.back(), "Timeout while trying to verify number of lines received");
}

TEST_F(UploadTest, FlashTimeoutAfter3000SecondsWithAFreshLimitPerStatusLine) {
    bootloader->FlashLineDelayMs = 2999000;  // each status line just inside its own limit
    bootloader->FlashStatus = {"-Erasing...\r\n", "-Programming...\r\n"};
    Prepare(Records(3));
    RunUntilState(UploadState::Flashing);
    UploadStep(upload, line);
    // The two status lines took 5998000 ms together, nearly twice the limit. The state is still
    // Flashing because each wait starts its own 3000 seconds.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Flashing);
    const int32_t before = VirtualHost().Now();
    // No status line is left in the script, so this wait runs to its full limit and fails.
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Failed);
    EXPECT_GE(VirtualHost().Now() - before, 3000000);
    EXPECT_LE(VirtualHost().Now() - before, 3000010);
    EXPECT_EQ(sink.LogLines.back(), "Time-out while flashing firmware!");
}

TEST_F(UploadTest, FlushFailureFailsTheRun) {
    // 200 sentences, one every 50 ms for ten seconds, keep the line from falling quiet. The flush
    // gives up, and "R" must not be sent into that traffic.
    for (int at = 0; at < 10000; at += 50) FakeSerial().Arrive(at, "$GPGGA\r\n");
    Prepare(Records(3));
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Failed);
    EXPECT_TRUE(bootloader->Commands.empty());
}

TEST_F(UploadTest, SecondRunStartsAfreshWithTheOtherImage) {
    // Far more lines than the second image has, so anything left over from this run would show in
    // the checks below.
    Prepare(Records(300), 1, 0);
    RunToEnd();
    ASSERT_EQ(upload.State, UploadState::Done);
    const std::string reset = Records(7);
    Prepare(reset, 0, 1);
    // The Start step alone must put progress, total and cursor back, before any line of the new
    // image is sent.
    UploadStep(upload, line);
    EXPECT_EQ(upload.ProgressPercent, 0);
    EXPECT_EQ(upload.ImageTotal, static_cast<int32_t>(reset.size()));
    EXPECT_EQ(upload.ImageCursor, upload.ImageData);
    RunToEnd();
    EXPECT_EQ(upload.State, UploadState::Done);
    // 7 and not 307: the line count starts again with each image.
    EXPECT_EQ(upload.LinesSent, 7);
    EXPECT_EQ(bootloader->Image, reset);
    // The first run asks for flash but no restart and the second for the reverse, so "W" and "S"
    // each appear once.
    EXPECT_EQ(bootloader->Commands, (std::vector<std::string>{"R", "C", "W", "R", "C", "S"}));
}

TEST_F(UploadTest, EmptyImageIsRefusedWithoutSendingAnything) {
    Prepare("");
    UploadStep(upload, line);
    EXPECT_EQ(upload.State, UploadState::Failed);
    EXPECT_EQ(sink.LogLines.back(), "No image to upload");
    // The refusal comes in the first step, ahead of the "R" that would reset the bootloader's line
    // counter.
    EXPECT_TRUE(FakeSerial().Writes.empty());
}

TEST_F(UploadTest, PortErrorWhileSendingLeavesTheStep) {
    Prepare(Records(10));
    RunUntilState(UploadState::Sending);
    FakeSerial().FailingOps = {"write"};
    // The exception passes through to the caller and the state is not set to Failed, so code that
    // drives UploadStep has to catch it and end the run itself.
    EXPECT_THROW(UploadStep(upload, line), ECommError);
    EXPECT_EQ(upload.State, UploadState::Sending);
}

TEST_F(UploadTest, OtherStatesDoNothing) {
    // UploadStep has no work for these values. It must return with the state unchanged, nothing
    // written and nothing logged, even for a number as odd as -3.
    for (int8_t state : {int8_t{0}, int8_t{8}, int8_t{9}, int8_t{10}, int8_t{-3}}) {
        upload.State = static_cast<UploadState>(state);
        UploadStep(upload, line);
        EXPECT_EQ(upload.State, static_cast<UploadState>(state));
    }
    EXPECT_TRUE(FakeSerial().Writes.empty());
    EXPECT_TRUE(sink.LogLines.empty());
}

}  // namespace
