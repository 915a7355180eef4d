// --json: every line one JSON object that a fleet's tools can parse, with the fields README lists;
// status only when it changes, progress when it moves, receiver bytes that are not UTF-8 replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/fleet/RunJson.h"
#include "cli/output/JsonLines.h"
#include "cli/output/JsonSchema.h"
#include "tests/support/VirtualHost.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// The fixture lets TJsonLines write into a temporary file through a real TOutputStream, then reads
// that file back as parsed JSON. A test first makes its calls on lines and then calls Objects(),
// so what is checked is the text that reached the file, with its line breaks and escapes. The
// writer gets a clock that stands still, which makes the time field exact.
class JsonLinesTest : public ::testing::Test {
protected:
    // The order matters: the stream is built over the open file, and the writer over the stream.
    // The assertion comes first so that a failed tmpfile() ends the setup before a stream is made
    // from a null file.
    void SetUp() override {
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        stream = std::make_unique<TOutputStream>(file);
        // The clock is a function passed to the writer, here with one fixed moment: 1797498902431
        // ms after the epoch is 2026-12-17 09:15:02 UTC and 431 ms, so the tests expect
        // "2026-12-17T09:15:02.431Z" in every object.
        lines = std::make_unique<TJsonLines>(*stream,
                                             [] { return system_clock::time_point(milliseconds(1797498902431LL)); });
    }
    // A file from tmpfile() is removed when it is closed, so a test leaves nothing on the disk.
    void TearDown() override { std::fclose(file); }

    // Every line parsed; a line that is not one JSON object fails the test.
    std::vector<json> Objects() {
        // Writing left the file position at the end, so reading must go back to the start. C also
        // demands a repositioning or a flush between writing and reading the same stream, and
        // rewind serves as that.
        std::rewind(file);
        std::string text;
        // The variable is an int because fgetc returns bytes as 0 to 255 and EOF as a negative
        // number. Held in a char, a byte 0xFF could be taken for the end of the file.
        for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
        std::vector<json> objects;
        std::istringstream in(text);
        // Splitting at newlines before parsing is what proves "one line, one object": an object
        // printed over several lines would give pieces that do not parse, and so would an empty
        // line.
        for (std::string line; std::getline(in, line);) {
            // With the last argument false, a parse error gives a discarded value instead of an
            // exception. Its is_object() is false, so the bad line is shown by the expectation
            // below, and it is still added so that the indexes keep matching the lines.
            json object = json::parse(line, nullptr, false);
            EXPECT_TRUE(object.is_object()) << line;
            objects.push_back(object);
        }
        return objects;
    }

    // Declared first, so it is in place before the stream and the writer are built and goes away
    // after them. The writer's own clock never moves, so the one-second rule for progress has to
    // run on this host's time, which a test moves with Advance().
    TVirtualHostScope host;
    std::FILE* file = nullptr;
    std::unique_ptr<TOutputStream> stream;
    std::unique_ptr<TJsonLines> lines;
};

// An image file sent with --unsigned: the start says so for the image and for the session.
TEST_F(JsonLinesTest, StartTellsWhichImagesAreUnverified) {
    // The values of an image are positional: run, source, size, record lines, data bytes, CRC-32,
    // verified, key id, key source, version and BLAKE2b. The seventh is false for lab.hex and true
    // for the built-in settings-reset image.
    lines->Start({"kavrin-upgrade-cli -p ttyUSB0 --unsigned --firmware-file lab.hex --json",
                  "2.25.0",
                  "ttyUSB0",
                  "/dev/ttyUSB0",
                  {{"firmware", "lab.hex", 84, 5, 6, 0x78DF1756, false, "", "", "", "ab12"},
                   {"settings-reset", "built-in", 4520, 130, 2048, 0x1234, true, "", "program", "", "cd34"}}});
    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    // The session's own field is true when its images are verified and false as soon as one is
    // not: false and true give false here, while the single verified image of the next test gives
    // true.
    EXPECT_EQ(objects[0]["verified"], false);
    EXPECT_EQ(objects[0]["images"][0]["verified"], false);
    EXPECT_EQ(objects[0]["images"][1]["verified"], true);
}

// One call for each type of event, in a fixed order, so the index of an object is the index of its
// call. Whole objects are compared where the exact set of fields matters, since an extra or a
// missing field then fails too.
TEST_F(JsonLinesTest, EachEventIsOneObjectWithItsTypeTimeAndFields) {
    lines->Start({"kavrin-upgrade-cli -p ttyUSB0 --json",
                  "2.25.0",
                  "ttyUSB0",
                  "/dev/ttyUSB0",
                  {{"firmware", "built-in", 1629331, 46548, 700000, 0x0BADCAFE, true, "", "program", "", "0badcafe"}}});
    lines->Log("Opening COM-port /dev/ttyUSB0");
    lines->Action("Uploading firmware...");
    lines->Notice("Trying to enter boot mode... please wait...");
    // This text differs from the log text before it, which it must, because a status that repeats
    // the log is dropped and the count of eight would be wrong.
    lines->Status("Waiting for '+' (3 seconds)");
    // The rate and the time left have fractions on purpose, to show that whole numbers are
    // written: 11520.4 becomes 11520 and 77.8 becomes 78. The percentage is given by the caller
    // and passed on as it is.
    lines->Progress({TRunKind::Firmware, 45, TTransfer{733000, 1629331}, 11520.4, 77.8});
    lines->Error("kavrin-upgrade-cli: cannot open /dev/ttyUSB0: no such device");
    lines->Result({ExitPortError, "FAILED: cannot open /dev/ttyUSB0: no such device. Nothing was sent to the receiver.",
                   "port-not-opened"});

    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 8u);
    for (const json& object : objects) EXPECT_EQ(object["time"], "2026-12-17T09:15:02.431Z");
    EXPECT_EQ(objects[0]["type"], "start");
    EXPECT_EQ(objects[0]["schema"], JsonSchema::Version);
    EXPECT_EQ(objects[0]["program"], "kavrin-upgrade-cli");
    EXPECT_EQ(objects[0]["version"], "2.25.0");
    EXPECT_EQ(objects[0]["port"], "ttyUSB0");
    EXPECT_EQ(objects[0]["path"], "/dev/ttyUSB0");
    EXPECT_EQ(objects[0]["command"], "kavrin-upgrade-cli -p ttyUSB0 --json");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. The CRC is given as a number but written as text with eight upper-case digits, so
    // the leading zero of 0x0BADCAFE is kept. An unknown key id or version stays as an empty
    // string.
    EXPECT_EQ(objects[0]["images"], (json::array({json{{"run", "firmware"},
                                                       {"source", "built-in"},
                                                       {"size", 1629331},
                                                       {"record_lines", 46548},
                                                       {"data_bytes", 700000},
                                                       {"crc32", "0x0BADCAFE"},
                                                       {"verified", true},
                                                       {"key_id", ""},
                                                       {"key_source", "program"},
                                                       {"version", ""},
                                                       {"blake2b", "0badcafe"}}})));
    EXPECT_EQ(objects[0]["verified"], true);
    EXPECT_EQ(objects[1],
              (json{{"type", "log"}, {"time", "2026-12-17T09:15:02.431Z"}, {"text", "Opening COM-port /dev/ttyUSB0"}}));
    EXPECT_EQ(objects[2]["type"], "action");
    EXPECT_EQ(objects[2]["text"], "Uploading firmware...");
    EXPECT_EQ(objects[3]["type"], "notice");
    EXPECT_EQ(objects[4]["type"], "status");
    EXPECT_EQ(objects[4]["text"], "Waiting for '+' (3 seconds)");
    EXPECT_EQ(objects[5], (json{{"type", "progress"},
                                {"time", "2026-12-17T09:15:02.431Z"},
                                {"run", "firmware"},
                                {"percent", 45},
                                {"sent", 733000},
                                {"total", 1629331},
                                {"rate", 11520},
                                {"seconds_left", 78}}));
    EXPECT_EQ(objects[6]["type"], "error");
    // The result was given no restart and no attempt. It then says restarted false and attempt
    // null, and has neither restarted_because nor after_restart, which the comparison of the whole
    // object would show.
    EXPECT_EQ(objects[7], (json{{"type", "result"},
                                {"time", "2026-12-17T09:15:02.431Z"},
                                {"outcome", "port-error"},
                                {"exit_status", 4},
                                {"text",
                                 "FAILED: cannot open /dev/ttyUSB0: no such device. Nothing was sent to the "
                                 "receiver."},
                                {"reason", "port-not-opened"},
                                {"restarted", false},
                                {"attempt", nullptr}}));
}

// Whether the receiver was sent "S", and why; which attempt the result came from; each further
// attempt as an object of its own, which the fleet's reader takes in.
TEST_F(JsonLinesTest, TheResultSaysWhetherTheReceiverWasRestartedAndTheAttempt) {
    // The two numbers are this attempt and how many there may be: attempt 2 of 3.
    lines->Attempt({2, 3});
    TSessionResult result{ExitFailed, "FAILED: x", "count-differs"};
    result.Restarted = true;
    result.RestartedBecause = RestartedBy::Failure;
    result.Attempt = 2;
    lines->Result(result);
    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["type"], "attempt");
    EXPECT_EQ(objects[0]["attempt"], 2);
    EXPECT_EQ(objects[0]["attempts"], 3);
    EXPECT_EQ(objects[1]["restarted"], true);
    EXPECT_EQ(objects[1]["restarted_because"], "failed");
    EXPECT_EQ(objects[1]["attempt"], 2);
    // Both lines go through the supervisor's parser, which must take the number from the attempt
    // object and from the result alike. Here both say 2.
    for (const json& object : objects) {
        TRunEvent event;
        ASSERT_TRUE(ParseRunLine(object.dump(), event));
        EXPECT_EQ(event.Attempt, 2);
    }
}

// What was heard after the restart goes into the result when the line was listened to, and only then.
TEST_F(JsonLinesTest, TheResultCarriesWhatWasHeardAfterTheRestart) {
    TSessionResult done{ExitSuccess, "Upgrade complete: firmware flashed, receiver restarted", ""};
    // Listened decides whether after_restart is written at all; the other fields only fill it.
    done.AfterRestart.Listened = true;
    done.AfterRestart.Kind = TAfterRestartKind::Running;
    done.AfterRestart.Baud = 9600;
    done.AfterRestart.Nmea = true;
    done.AfterRestart.ListenedMs = 1200;
    lines->Result(done);
    TSessionResult silent = done;
    // Going back to a default value clears the kind, the rate and the NMEA flag copied from done.
    // What is then reported as heard "nothing" comes from the defaults, with only the ten seconds
    // of listening set.
    silent.AfterRestart = TAfterRestart();
    silent.AfterRestart.Listened = true;
    silent.AfterRestart.ListenedMs = 10000;
    lines->Result(silent);
    lines->Result({ExitFailed, "FAILED: x", "count-differs"});

    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["after_restart"], (json{{"heard", "running"},
                                                 {"baud", 9600},
                                                 {"nmea", true},
                                                 {"cut_short", false},
                                                 {"listened_ms", 1200},
                                                 {"text", "The receiver is running: NMEA sentences at 9600 baud"}}));
    EXPECT_EQ(objects[1]["after_restart"]["heard"], "nothing");
    // A rate that was not found is written as null and not left out, so a reader can count on the
    // key whenever after_restart is there.
    EXPECT_TRUE(objects[1]["after_restart"]["baud"].is_null());
    EXPECT_EQ(objects[1]["after_restart"]["text"],
              "Nothing heard from the receiver after its restart: it may be silent until asked; check it before "
              "leaving the station");
    EXPECT_FALSE(objects[2].contains("after_restart")) << "not listened: no field";
}

// What the program writes, the fleet's supervisor reads: every type, through the same parser it
// uses for its runs.
TEST_F(JsonLinesTest, EveryTypeIsReadBackByTheFleetsParser) {
    // The C++ literal stands for \\.\COM3. Its backslashes are escaped again in JSON, so this name
    // also checks that escaping and parsing undo each other. The session has no images, which the
    // parser must accept.
    lines->Start({"kavrin-upgrade-cli -p COM3 --json", "2.25.0", "COM3", "\\\\.\\COM3", {}});
    lines->Log("Opening COM-port \\\\.\\COM3");
    lines->Action("Uploading settings-reset image...");
    lines->Notice("Switch the receiver off and on");
    lines->Status("Waiting for '+' (3 seconds)");
    lines->Progress({TRunKind::SettingsReset, 45, TTransfer{733, 1629}, 11500.0, std::nullopt});
    lines->Error("kavrin-upgrade-cli: port COM3 failed");
    lines->Result({ExitFailed, "FAILED: x", "count-differs"});
    // What the parser should return for the calls above, in the same order. A start and a progress
    // carry no message, so their text is expected to be empty.
    const struct {
        const char* Type;
        std::string Text;
    } written[] = {{JsonSchema::Start, ""},
                   {JsonSchema::Log, "Opening COM-port \\\\.\\COM3"},
                   {JsonSchema::Action, "Uploading settings-reset image..."},
                   {JsonSchema::Notice, "Switch the receiver off and on"},
                   {JsonSchema::Status, "Waiting for '+' (3 seconds)"},
                   {JsonSchema::Progress, ""},
                   {JsonSchema::Error, "kavrin-upgrade-cli: port COM3 failed"},
                   {JsonSchema::Result, "FAILED: x"}};
    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), std::size(written));
    for (size_t i = 0; i < objects.size(); ++i) {
        TRunEvent event;
        ASSERT_TRUE(ParseRunLine(objects[i].dump(), event)) << objects[i];
        EXPECT_EQ(event.Type, written[i].Type);
        EXPECT_EQ(event.Text, written[i].Text) << written[i].Type;
        // The progress part must be filled for a progress line and stay empty for the other types,
        // so a reader can test it instead of the type.
        EXPECT_EQ(event.Progress.has_value(), event.Type == JsonSchema::Progress);
    }
    // The loop above looked at what the types have in common; here the fields of their own are
    // checked for the progress (the sixth call) and the result (the eighth).
    TRunEvent progress, result;
    ASSERT_TRUE(ParseRunLine(objects[5].dump(), progress));
    EXPECT_EQ(progress.Progress->Run, TRunKind::SettingsReset);
    EXPECT_EQ(progress.Progress->Percent, 45);
    EXPECT_EQ(progress.Progress->Transfer->Sent, 733);
    EXPECT_EQ(progress.Progress->Transfer->Total, 1629);
    // The rate survives exactly because 11500.0 has no fraction to lose when it is written as a
    // whole number.
    EXPECT_EQ(progress.Progress->BytesPerSecond, 11500.0);
    EXPECT_FALSE(progress.Progress->SecondsLeft);
    ASSERT_TRUE(ParseRunLine(objects[7].dump(), result));
    EXPECT_EQ(result.ExitStatus, ExitFailed);
    EXPECT_EQ(result.Reason, "count-differs");
}

// A restart waits and sends nothing, so there is a percentage but no transfer. The one missing
// transfer makes both sent and total null.
TEST_F(JsonLinesTest, UnknownFiguresAreNullAndTheWaitHasNoBytes) {
    lines->Progress({TRunKind::Restart, 40, std::nullopt, std::nullopt, std::nullopt});
    const json progress = Objects().at(0);
    EXPECT_EQ(progress["run"], "restart");
    // The keys must be there with a null value. Looking up a missing key with [] in a const json
    // object is not allowed, so a writer that left them out would break this loop.
    for (const char* field : {"sent", "total", "rate", "seconds_left"}) EXPECT_TRUE(progress[field].is_null()) << field;
}

TEST_F(JsonLinesTest, EveryOutcomeHasItsName) {
    const struct {
        int Status;
        const char* Outcome;
    } cases[] = {{ExitSuccess, "success"},
                 {ExitFailed, "failed"},
                 {ExitUsage, "usage"},
                 {ExitCancelled, "cancelled"},
                 {ExitPortError, "port-error"}};
    // The five results carry the same text and must still give five objects: a result is not
    // dropped as a repeat, as a status is.
    for (const auto& c : cases) lines->Result({c.Status, "text", ""});
    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 5u);
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]["outcome"], cases[i].Outcome);
        EXPECT_EQ(objects[i]["exit_status"], cases[i].Status);
    }
}

TEST_F(JsonLinesTest, StatusOnlyWhenItChangesAndNotWhatTheLogSaid) {
    // Five calls give three objects. The second status repeats the first and is dropped, the log
    // is written, the status with the log's text is dropped, and the last one is new.
    lines->Status("Waiting for '+' (0 seconds)");
    lines->Status("Waiting for '+' (0 seconds)");
    lines->Log("Flushing serial port");
    lines->Status("Flushing serial port");
    lines->Status("Waiting for '+' (1 second)");
    const std::vector<json> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["text"], "Waiting for '+' (0 seconds)");
    EXPECT_EQ(objects[1]["type"], "log");
    EXPECT_EQ(objects[2]["text"], "Waiting for '+' (1 second)");
}

TEST_F(JsonLinesTest, ProgressWhenThePercentageMovesElseAtMostOnceASecond) {
    // The first report is written at once, as there is none before it to compare with.
    lines->Progress({TRunKind::Firmware, 1, TTransfer{100, 10000}, std::nullopt, std::nullopt});
    // Twenty-five looks 100 ms apart, all at 1 percent. The tenth comes a full second after the
    // first report and is written with 110 bytes, the twentieth with 120. The remaining five cover
    // half a second and write nothing, so 125 does not appear.
    for (int look = 1; look <= 25; ++look) {
        VirtualHost().Advance(100);
        lines->Progress({TRunKind::Firmware, 1, TTransfer{100 + look, 10000}, std::nullopt, std::nullopt});
    }
    // The percentage moves from 1 to 2, so this is written though only half a second has passed
    // since the last report.
    lines->Progress({TRunKind::Firmware, 2, TTransfer{200, 10000}, std::nullopt, std::nullopt});
    // The percentage is 2 again and no time has passed, but the run is another one, and that alone
    // is enough to write the line.
    lines->Progress({TRunKind::SettingsReset, 2, TTransfer{0, 10000}, std::nullopt, std::nullopt});
    std::vector<int64_t> sent;
    for (const json& object : Objects()) sent.push_back(object["sent"].get<int64_t>());
    EXPECT_EQ(sent, (std::vector<int64_t>{100, 110, 120, 200, 0}));
}

TEST_F(JsonLinesTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, and each becomes one replacement character,
    // the bytes EF BF BD. The control byte 0x01 and the quotation marks are valid text: they are
    // escaped in the line and come back unchanged.
    lines->Log(std::string("Status: -\xFF\xFE garbled \x01 reply \"quoted\""));
    const json object = Objects().at(0);
    EXPECT_EQ(object["text"], "Status: -\xEF\xBF\xBD\xEF\xBF\xBD garbled \x01 reply \"quoted\"");
}

}  // namespace
