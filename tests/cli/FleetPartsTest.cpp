// The supervisor's parts that decide something: the list of ports, the transcripts' names, the
// order of exit statuses, the objects passed on, and the lines and table shown; the lines read from
// a run and, for Windows, the command line a run is started with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/fleet/CommandLine.h"
#include "cli/fleet/ExitOrder.h"
#include "cli/fleet/FleetDisplay.h"
#include "cli/fleet/LineBuffer.h"
#include "cli/fleet/LogName.h"
#include "cli/fleet/PortRun.h"
#include "cli/fleet/PortsFile.h"
#include "cli/fleet/RunJson.h"

namespace {

using Names = std::vector<std::string>;

// A hash opens a comment at the start of a line or after a blank, so /tmp/port#2 keeps its hash
// while the remark after ttyUSB1 is cut off. The last line, COM3, has no line feed and must still
// count as a port.
TEST(FleetPortsFileTest, NamesOneALineWithoutCommentsOrBlanks) {
    const std::string text =
        "# rack 3, bench A\n"
        "/dev/ttyUSB0\n"
        "\n"
        "  ttyUSB1  \t# the one with the long cable\r\n"
        "rfc2217://10.0.0.5:4001\n"
        "   # COM9 is out for repair\n"
        "/tmp/port#2\n"
        "COM3";
    std::vector<TListedPort> ports;
    std::string error;
    ASSERT_TRUE(ParsePortList(text, ports, error)) << error;
    // The first half of each pair is the station name, empty here because no line has an equals
    // sign. The order is that of the file.
    EXPECT_EQ(ports, (std::vector<TListedPort>{{"", "/dev/ttyUSB0"},
                                               {"", "ttyUSB1"},
                                               {"", "rfc2217://10.0.0.5:4001"},
                                               {"", "/tmp/port#2"},
                                               {"", "COM3"}}));
    // rfind with position 0 can match only at the very start, so this asks whether the error
    // begins with the path. The reason after the colon is left open.
    EXPECT_FALSE(ReadPortsFile("/nonexistent/ports.txt", ports, error));
    EXPECT_EQ(error.rfind("cannot read /nonexistent/ports.txt: ", 0), 0u) << error;
}

// Blanks around the name, the equals sign and the port are dropped, and a line without a name may
// stand beside a named one. An empty name, an empty port or a repeated name refuses the whole
// list, and the error gives the line counted from 1.
TEST(FleetPortsFileTest, NamedPortsAreNameEqualsPort) {
    const struct {
        std::string Text;
        std::vector<TListedPort> Ports;
        // Empty for a list that must be accepted; otherwise the complete message, which also makes
        // the parse expected to fail.
        std::string Error;
    } cases[] = {
        {"station-west=/dev/serial/by-id/usb-FTDI_A10K7J2P-if00-port0\n",
         {{"station-west", "/dev/serial/by-id/usb-FTDI_A10K7J2P-if00-port0"}},
         ""},
        {"  east = rfc2217://10.0.0.5:4001  # behind the device server\nttyUSB1\n",
         {{"east", "rfc2217://10.0.0.5:4001"}, {"", "ttyUSB1"}},
         ""},
        {"west=COM3\r\nnorth=COM4\r\n", {{"west", "COM3"}, {"north", "COM4"}}, ""},
        {"ttyUSB0\n=ttyUSB1\n", {}, "line 2: =ttyUSB1: a named port is NAME=PORT"},
        {"west=\n", {}, "line 1: west=: a named port is NAME=PORT"},
        {"west=ttyUSB0\nwest=ttyUSB1\n", {}, "line 2: the name west is given twice"},
    };
    // Fresh ports and error for each case, so nothing is carried over from the one before.
    for (const auto& c : cases) {
        std::vector<TListedPort> ports;
        std::string error;
        EXPECT_EQ(ParsePortList(c.Text, ports, error), c.Error.empty()) << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
        // After a refusal the contents of ports are not pinned, so callers should not rely on
        // them.
        if (c.Error.empty()) {
            EXPECT_EQ(ports, c.Ports) << c.Text;
        }
    }
}

// Slashes, backslashes and colons become underscores, and a name that would begin with a dot gets
// an underscore in front: ../../etc/passwd turns into .._.._etc_passwd and then _.._.._etc_passwd.
// An empty port still yields a usable name, _.log.
TEST(FleetLogNameTest, EveryPortNameBecomesAPlainFileName) {
    const struct {
        const char* Port;
        const char* Name;
    } cases[] = {
        {"/dev/ttyUSB0", "_dev_ttyUSB0.log"},
        {"ttyUSB0", "ttyUSB0.log"},
        {"rfc2217://10.0.0.5:4001", "rfc2217___10.0.0.5_4001.log"},
        {"../../etc/passwd", "_.._.._etc_passwd.log"},
        {"..", "_...log"},
        {"COM12", "COM12.log"},
        {"\\\\.\\COM12", "__._COM12.log"},
        {"", "_.log"},
        // Names Windows keeps for its devices, whatever the case and whatever follows a dot.
        {"COM3", "COM3_.log"},
        {"com9", "com9_.log"},
        {"LPT1", "LPT1_.log"},
        {"nul", "nul_.log"},
        {"CON.x", "CON_.x.log"},
        {"Aux", "Aux_.log"},
        {"COMX", "COMX.log"},
        {"CONSOLE", "CONSOLE.log"},
    };
    // Beside the exact name, two rules are checked for each case: no slash, so the transcript
    // cannot land in another directory, and no leading dot, so it is neither hidden nor a step
    // upwards.
    for (const auto& c : cases) {
        const std::string name = LogFileName(c.Port);
        EXPECT_EQ(name, c.Name) << c.Port;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.Port;
        EXPECT_NE(name[0], '.') << c.Port;
    }
    // Different ports can map to one file name, and two runs must not share a transcript. The
    // first keeps the plain name and later ones get -2, -3 in list order: /dev/a, _dev_a and
    // _dev/a all come to _dev_a.
    EXPECT_EQ(LogFileNames({"/dev/a", "_dev_a", "/dev/b", "_dev/a"}),
              (Names{"_dev_a.log", "_dev_a-2.log", "_dev_b.log", "_dev_a-3.log"}));
    // The underscore that keeps COM3 off the device name can itself cause a clash, so duplicates
    // have to be looked for after that step, not before.
    EXPECT_EQ(LogFileNames({"COM3", "COM3_"}), (Names{"COM3_.log", "COM3_-2.log"}));
}

// Bytes arrive in arbitrary pieces: Add stores them, Next hands out one finished line at a time,
// and Rest gives what is left without a line feed once the run's output has ended.
TEST(FleetLineBufferTest, LinesEndWithALineFeedOrACarriageReturnAndALineFeed) {
    TLineBuffer buffer;
    // The piece ends between a carriage return and its line feed, the split a reader of a pipe has
    // to expect.
    const std::string bytes = "{\"type\":\"log\"}\r\nplain\nhalf\r";
    buffer.Add(bytes.data(), bytes.size());
    std::string line;
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "{\"type\":\"log\"}");
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "plain");
    EXPECT_FALSE(buffer.Next(line)) << "no line feed yet";
    // The single line feed completes the line begun in the earlier piece, and the carriage return
    // stored with it must go too, giving half and not half followed by a return.
    buffer.Add("\n", 1);
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "half");
    buffer.Add("last", 4);
    EXPECT_FALSE(buffer.Next(line));
    // Next refuses an unfinished line, so without Rest the last words of a run that stops in
    // mid-line would be lost. Rest also empties the buffer, hence the false on the second call.
    ASSERT_TRUE(buffer.Rest(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(buffer.Rest(line));
}

// Each argument as the child's C runtime cuts the line again: blanks and quotes grouped, and
// backslashes doubled only where a quote follows them.
TEST(FleetCommandLineTest, EveryArgumentComesThroughWhole) {
    const struct {
        const char* Arg;
        const char* Written;
    } cases[] = {
        {"--json", "--json"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"rfc2217://10.0.0.5:4001", "rfc2217://10.0.0.5:4001"},
        {"", "\"\""},
        {"C:\\Program Files\\kavrin\\fw.hex", "\"C:\\Program Files\\kavrin\\fw.hex\""},
        {"C:\\my logs\\", "\"C:\\my logs\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsCommandLine({c.Arg}), c.Written) << c.Arg;
    // Arguments are joined by one blank each, and the quoting is decided for each on its own: here
    // only the log path, with its blank, is wrapped.
    EXPECT_EQ(WindowsCommandLine({"kavrin-upgrade-cli", "--json", "-p", "COM11", "--log", "C:\\a b\\COM11_.log"}),
              "kavrin-upgrade-cli --json -p COM11 --log \"C:\\a b\\COM11_.log\"");
}

TEST(FleetExitOrderTest, PortErrorThenFailureThenCancelThenUsage) {
    // Listed from least to most serious. The rank is the place in this list and not the number:
    // the outcomes in the JSON tests show 3 as cancelled and 1 as failed, yet a failure outranks a
    // cancellation, so taking the larger number would be wrong.
    const int order[] = {ExitSuccess, ExitUsage, ExitCancelled, ExitFailed, ExitPortError};
    for (size_t less = 0; less < std::size(order); ++less) {
        // Starting at less includes each status paired with itself, which must give that same
        // status back.
        for (size_t more = less; more < std::size(order); ++more) {
            EXPECT_EQ(MoreSerious(order[less], order[more]), order[more]) << order[less] << " " << order[more];
            // The swapped call shows that the argument order does not matter, so statuses can be
            // folded together in whichever order the runs finish.
            EXPECT_EQ(MoreSerious(order[more], order[less]), order[more]) << order[more] << " " << order[less];
        }
    }
}

TEST(FleetRunJsonTest, EveryObjectCarriesItsPortAfterTypeAndTime) {
    // The expected values are whole strings, so the order of the keys and the single closing line
    // feed are part of the promise: a reader can take the output line by line.
    const std::string tagged =
        TaggedLine(R"({"type":"log","time":"2026-12-17T06:24:12.716Z","text":"Opening COM-port x"})", "ttyUSB1");
    EXPECT_EQ(tagged, R"({"type":"log","time":"2026-12-17T06:24:12.716Z","port":"ttyUSB1","text":"Opening COM-port x"})"
                      "\n");
    // The start object names its port already: kept once, in front.
    const std::string start = TaggedLine(R"({"type":"start","time":"t","program":"p","port":"ttyUSB1"})", "ttyUSB1");
    EXPECT_EQ(start, R"({"type":"start","time":"t","port":"ttyUSB1","program":"p"})"
                     "\n");
    // A named port: its station follows.
    EXPECT_EQ(TaggedLine(R"({"type":"action","time":"t","text":"Uploading firmware..."})", "COM3", "west"),
              R"({"type":"action","time":"t","port":"COM3","station":"west","text":"Uploading firmware..."})"
              "\n");
    // Text that is not JSON, such as a crash message, is wrapped as a log object so that each line
    // of output stays parseable. Parsing it first leaves the key order and any further fields
    // open.
    const auto garbage = nlohmann::json::parse(TaggedLine("Segmentation fault", "COM3"));
    EXPECT_EQ(garbage["type"], "log");
    EXPECT_EQ(garbage["port"], "COM3");
    EXPECT_EQ(garbage["text"], "Segmentation fault");
}

TEST(FleetRunJsonTest, ProgressAndResultAreRead) {
    TRunEvent event;
    // The percentage agrees with the byte counts: 733 of 1629 is 45.0 %.
    ASSERT_TRUE(ParseRunLine(R"({"type":"progress","time":"t","run":"settings-reset","percent":45,"sent":733,)"
                             R"("total":1629,"rate":11500,"seconds_left":null})",
                             event));
    ASSERT_TRUE(event.Progress);
    EXPECT_EQ(event.Progress->Run, TRunKind::SettingsReset);
    EXPECT_EQ(event.Progress->Percent, 45);
    // Sent and total sit together in one optional, which has to be checked before it is
    // dereferenced.
    ASSERT_TRUE(event.Progress->Transfer);
    EXPECT_EQ(event.Progress->Transfer->Sent, 733);
    EXPECT_EQ(event.Progress->Transfer->Total, 1629);
    EXPECT_EQ(event.Progress->BytesPerSecond, 11500.0);
    // A null in the JSON becomes an empty optional, so an unknown remaining time is not mistaken
    // for zero seconds.
    EXPECT_FALSE(event.Progress->SecondsLeft);

    // The same event object is used again, as a reader that handles line after line would do.
    ASSERT_TRUE(
        ParseRunLine(R"({"type":"result","time":"t","outcome":"failed","exit_status":1,"text":"FAILED: x"})", event));
    EXPECT_EQ(event.ExitStatus, 1);
    EXPECT_EQ(event.Text, "FAILED: x");
    EXPECT_FALSE(ParseRunLine("not json", event));
    // Valid JSON is not enough: without a type the line is refused just like plain text.
    EXPECT_FALSE(ParseRunLine(R"({"text":"no type"})", event));
}

TEST(FleetRunJsonTest, SummaryListsEveryPort) {
    // The fields of an outcome are port, exit status, text, seconds, station and attempts. The 4
    // after the list is the status of the whole fleet, passed in by the caller.
    const auto summary = nlohmann::json::parse(
        SummaryLine({{"a", 0, "Upgrade complete", 61.26, "", 2}, {"b", 4, "FAILED: y", 2, "west", 0}}, 4,
                    std::chrono::system_clock::now()));
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["outcome"], "port-error");
    EXPECT_EQ(summary["exit_status"], 4);
    // Seconds are rounded to one decimal, 61.26 to 61.3. An empty station leaves its key out,
    // while zero attempts is written as null. Both sides are parsed, so key order plays no part
    // here.
    EXPECT_EQ(summary["ports"], nlohmann::json::parse(R"([
        {"port":"a","outcome":"success","exit_status":0,"text":"Upgrade complete","seconds":61.3,"attempts":2},
        {"port":"b","station":"west","outcome":"port-error","exit_status":4,"text":"FAILED: y","seconds":2.0,"attempts":null}])"));
    // The time comes from the clock, so only fields that do not depend on it are compared.
    const auto result =
        nlohmann::json::parse(ResultLine("b", 3, "Cancelled", std::chrono::system_clock::now(), "west"));
    EXPECT_EQ(result["station"], "west");
    EXPECT_EQ(result["outcome"], "cancelled");
}

TEST(FleetDisplayTest, LiveLineShowsPhaseAndProgressThenTheResultWithinTheWidth) {
    TPortRun run;
    run.Port = "ttyUSB1";
    // The first argument is the width of the name column, the second the width of the line. The
    // seven characters of ttyUSB1 are padded to nine and two blanks follow, which makes the four
    // seen here.
    EXPECT_EQ(run.LiveText(9, 79), "ttyUSB1    waiting");
    run.State = TPortRun::TState::Running;
    TRunEvent event;
    ASSERT_TRUE(ParseRunLine(R"({"type":"action","time":"t","text":"Uploading firmware..."})", event));
    // Take folds one event into the run: the action sets the phase, and the progress event below
    // adds to it without replacing it, since the wide line must show both.
    run.Take(event);
    ASSERT_TRUE(ParseRunLine(R"({"type":"progress","time":"t","run":"firmware","percent":45,"sent":733000,)"
                             R"("total":1629000,"rate":11500,"seconds_left":78})",
                             event));
    run.Take(event);
    // Narrow lines have to give up details but keep the port in front, even at 12 columns. A line
    // longer than the terminal would wrap and upset a display redrawn in place.
    for (const size_t columns : {120u, 79u, 50u, 30u, 12u}) {
        const std::string text = run.LiveText(9, columns);
        EXPECT_LE(text.size(), columns) << text;
        EXPECT_EQ(text.rfind("ttyUSB1", 0), 0u) << text;
    }
    // At 120 columns all parts fit: 11500 bytes per second reads 11.5 kB/s, and 78 seconds reads
    // 1:18.
    const std::string wide = run.LiveText(9, 120);
    for (const char* part : {"Uploading firmware...", "45%", "11.5 kB/s", "1:18 left"})
        EXPECT_NE(wide.find(part), std::string::npos) << part << " in " << wide;
    // Once done, the result takes the place of phase and progress. With a name column of seven the
    // line is 7 + 2 + 54 = 63 characters, so 79 columns show it uncut.
    run.State = TPortRun::TState::Done;
    run.ResultText = "Upgrade complete: firmware flashed, receiver restarted";
    EXPECT_EQ(run.LiveText(7, 79), "ttyUSB1  Upgrade complete: firmware flashed, receiver restarted");
}

TEST(FleetDisplayTest, SummaryTableHasARowAPortAndCountsTheOutcomes) {
    // The first column is as wide as its longest entry plus two blanks. Times are minutes and
    // seconds with a started second counted in full: 95 gives 1:35 and 3.2 gives 0:04, not 0:03.
    EXPECT_EQ(SummaryTable({{"/dev/ttyUSB0", 0, "Upgrade complete", 95, ""}, {"COM3", 1, "FAILED: x", 3.2, ""}}),
              "PORT          OUTCOME  TIME     RESULT\n"
              "/dev/ttyUSB0  success  1:35     Upgrade complete\n"
              "COM3          failed   0:04     FAILED: x\n"
              "2 receivers: 1 success, 1 failed\n");
}

// A long result wraps at blanks beneath its heading, never inside a word; on a terminal too
// narrow for that it stands below its row. Named ports show their station.
TEST(FleetDisplayTest, SummaryTableWrapsTheResultAtBlanks) {
    // One named port turns the heading into STATION for the whole table, and the unnamed one shows
    // its port in that column.
    const std::vector<TPortOutcome> ports = {
        {"/dev/ttyUSB0", 0, "Upgrade complete: firmware flashed, receiver restarted", 95, "station-west"},
        {"COM3", 1, "FAILED: Mismatch: uploaded 2454 lines; DSP reported 2455 lines received.", 3.2, ""}};
    // RESULT starts after 14 + 9 + 9 = 32 characters, so 79 columns leave 47: the first result, 54
    // long, breaks before its last word. The longer one, 72, needs 104 columns and fits in 109. At
    // 50 only 18 would be left, so the text moves below its row, indented by four.
    const struct {
        // Zero means no limit, and the results stay on one line however long they are.
        size_t Columns;
        std::string Table;
    } cases[] = {
        {0,
         "STATION       OUTCOME  TIME     RESULT\n"
         "station-west  success  1:35     Upgrade complete: firmware flashed, receiver restarted\n"
         "COM3          failed   0:04     FAILED: Mismatch: uploaded 2454 lines; DSP reported 2455 lines received.\n"},
        {79,
         "STATION       OUTCOME  TIME     RESULT\n"
         "station-west  success  1:35     Upgrade complete: firmware flashed, receiver\n"
         "                                restarted\n"
         "COM3          failed   0:04     FAILED: Mismatch: uploaded 2454 lines; DSP\n"
         "                                reported 2455 lines received.\n"},
        {109,
         "STATION       OUTCOME  TIME     RESULT\n"
         "station-west  success  1:35     Upgrade complete: firmware flashed, receiver restarted\n"
         "COM3          failed   0:04     FAILED: Mismatch: uploaded 2454 lines; DSP reported 2455 lines received.\n"},
        {50,
         "STATION       OUTCOME  TIME\n"
         "station-west  success  1:35\n"
         "    Upgrade complete: firmware flashed, receiver\n"
         "    restarted\n"
         "COM3          failed   0:04\n"
         "    FAILED: Mismatch: uploaded 2454 lines; DSP\n"
         "    reported 2455 lines received.\n"},
    };
    for (const auto& c : cases) {
        const std::string table = SummaryTable(ports, c.Columns);
        // The closing count is the same at each width, so it is added here and not repeated in the
        // table of cases.
        EXPECT_EQ(table, c.Table + "2 receivers: 1 success, 1 failed\n") << c.Columns;
        if (c.Columns == 0) continue;
        std::istringstream lines(table);
        // The size check covers the closing count as well, and is skipped for zero columns, where
        // there is no width to keep.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), c.Columns) << line;
    }
}

}  // namespace
