#!/usr/bin/env python3
"""cmake/run_under_wine.py starts a program again only when it never started, and judges a test
program by its report of the cases.

A stand-in for Wine (this Python interpreter running a small script) plays each launch: what it
writes, the status it ends with and the report it leaves are scripted per launch.

Usage: run_under_wine_test.py PATH/TO/run_under_wine.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = None

# The program: reads its script, plays the launch whose number the counter file gives, counts it.
PROGRAM = r"""
import json, os, sys
folder = os.path.dirname(os.path.abspath(__file__))
launches = json.load(open(os.path.join(folder, "script.json")))
counter = os.path.join(folder, "launches")
number = int(open(counter).read()) if os.path.exists(counter) else 0
open(counter, "w").write(str(number + 1))
launch = launches[min(number, len(launches) - 1)]
sys.stdout.write(launch.get("stdout", ""))
sys.stderr.write(launch.get("stderr", ""))
if "report" in launch:
    os.makedirs(os.path.dirname(launch["report_path"]), exist_ok=True)
    open(launch["report_path"], "w").write(launch["report"])
sys.exit(launch["status"])
"""

PASSED_REPORT = """<?xml version="1.0"?>
<testsuites tests="2" failures="0" errors="0"><testsuite name="Suite" tests="2">
<testcase name="One" classname="Suite" status="run" result="completed"/>
<testcase name="Two" classname="Suite" status="run" result="completed"/>
</testsuite></testsuites>
"""
FAILED_REPORT = PASSED_REPORT.replace(
    '<testcase name="Two" classname="Suite" status="run" result="completed"/>',
    '<testcase name="Two" classname="Suite" status="run" result="completed">'
    '<failure message="expected 1"/></testcase>')
EMPTY_REPORT = '<?xml version="1.0"?>\n<testsuites tests="0" failures="0" errors="0"></testsuites>\n'

SILENT_FAILURE = {"status": 53}
# As seen here when a new process lost its wineserver connection.
LOST_SERVER = {"stderr": "wine client error:0: recvmsg: Connection reset by peer\n", "status": 1}
BANNER = "[==========] Running 2 tests from 1 test suite.\n"


def read_text(path):
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as file:
        return file.read()


class RunUnderWineTest(unittest.TestCase):
    def run_launcher(self, launches, arguments=(), existing_report=None, server_starts=None):
        """Plays the launches; returns (status, stdout, stderr, launches made, relaunch log lines).
        With server_starts (a list), a stand-in wineserver is passed and its starts are added."""
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "program.py")
            with open(program, "w") as file:
                file.write(PROGRAM)
            options = []
            if server_starts is not None:
                wineserver = os.path.join(folder, "wineserver")
                with open(wineserver, "w") as file:
                    file.write(f'#!/bin/sh\necho "$@" >>"{folder}/server-starts"\n')
                os.chmod(wineserver, 0o755)
                options = ["--wineserver", wineserver]
            report = os.path.join(folder, "reports", "program.xml")
            for launch in launches:
                launch.setdefault("report_path", report)
            with open(os.path.join(folder, "script.json"), "w") as file:
                json.dump(launches, file)
            if existing_report is not None:
                os.makedirs(os.path.dirname(report))
                with open(report, "w") as file:
                    file.write(existing_report)
            relaunch_log = os.path.join(folder, "relaunches.log")
            arguments = [argument.replace("REPORT", report) for argument in arguments]
            environment = dict(os.environ, KAVRIN_WINE_RELAUNCH_LOG=relaunch_log)
            result = subprocess.run([sys.executable, LAUNCHER, *options, sys.executable, program, *arguments],
                                    env=environment, capture_output=True, text=True, timeout=60)
            if server_starts is not None:
                server_starts.extend(read_text(os.path.join(folder, "server-starts")).splitlines())
            made = int(read_text(os.path.join(folder, "launches")) or 0)
            logged = read_text(relaunch_log).splitlines()
            return result.returncode, result.stdout, result.stderr, made, logged

    def test_a_launch_that_never_started_is_made_again_and_said_so(self):
        status, stdout, stderr, made, logged = self.run_launcher(
            [SILENT_FAILURE, SILENT_FAILURE, {"stdout": BANNER, "status": 0}])
        self.assertEqual((status, made), (0, 3))
        self.assertEqual(stdout, BANNER)
        self.assertEqual(stderr.count("did not start under Wine (status 53"), 2)
        self.assertEqual(len(logged), 2)
        self.assertIn("launch 3 of 3", logged[1])

    def test_a_launch_that_lost_the_wineserver_before_the_program_ran_is_made_again(self):
        status, stdout, stderr, made, logged = self.run_launcher([LOST_SERVER, {"stdout": BANNER, "status": 0}])
        self.assertEqual((status, made, len(logged), stdout), (0, 2, 1, BANNER))
        self.assertIn("did not start under Wine (status 1", stderr)

    def test_a_wineserver_given_is_started_before_every_launch(self):
        starts = []
        status, stdout, _, made, _ = self.run_launcher([SILENT_FAILURE, {"stdout": BANNER, "status": 0}],
                                                       server_starts=starts)
        self.assertEqual((status, made, stdout), (0, 2, BANNER))
        self.assertEqual(starts, ["-p300", "-p300"])

    def test_a_program_that_ran_is_never_started_again(self):
        cases = {
            "failed after writing to stdout": {"stdout": BANNER, "status": 1},
            "failed after writing to stderr only": {"stderr": "wine: Unhandled page fault\n", "status": 5},
            "a single byte": {"stdout": ".", "status": 3},
            "ended with status 0 without a word, as the image check does": {"status": 0},
            "lost the wineserver after writing": {"stdout": BANNER, "stderr": LOST_SERVER["stderr"], "status": 1},
            "its own words beside Wine's client error": {
                "stderr": "kavrin-hexcheck: cannot read x.hex\n" + LOST_SERVER["stderr"], "status": 1},
        }
        for name, launch in cases.items():
            with self.subTest(name):
                status, stdout, _, made, logged = self.run_launcher([launch, {"stdout": BANNER, "status": 0}])
                self.assertEqual((status, made, logged), (launch["status"], 1, []))
                self.assertEqual(stdout, launch.get("stdout", ""))

    def test_a_test_program_that_wrote_nothing_never_started_whatever_its_status(self):
        status, _, stderr, made, logged = self.run_launcher(
            [{"status": 0}, {"stdout": BANNER, "status": 0, "report": PASSED_REPORT}], ["--gtest_output=xml:REPORT"])
        self.assertEqual((status, made, len(logged)), (0, 2, 1))
        self.assertIn("did not start under Wine (status 0", stderr)

        status, _, stderr, made, _ = self.run_launcher([{"status": 0}], ["--gtest_output=xml:REPORT"])
        self.assertEqual((status, made), (1, 3))
        self.assertIn("did not start under Wine in 3 launches", stderr)

    def test_a_program_that_never_starts_fails_after_three_launches(self):
        status, _, stderr, made, logged = self.run_launcher([SILENT_FAILURE])
        self.assertEqual((status, made, len(logged)), (53, 3, 2))
        self.assertIn("did not start under Wine in 3 launches", stderr)

    def test_a_test_program_is_judged_by_its_report_too(self):
        cases = {
            "every case passed": ({"stdout": BANNER, "status": 0, "report": PASSED_REPORT}, 0, ""),
            "a case failed though the status says success":
                ({"stdout": BANNER, "status": 0, "report": FAILED_REPORT}, 1, "1 failed case(s): Suite.Two"),
            "no case ran": ({"stdout": BANNER, "status": 0, "report": EMPTY_REPORT}, 1, "lists no case"),
            "no report written": ({"stdout": BANNER, "status": 0}, 1, "no readable report"),
            "the program failed": ({"stdout": BANNER, "status": 1, "report": FAILED_REPORT}, 1, ""),
        }
        for name, (launch, expected_status, says) in cases.items():
            with self.subTest(name):
                status, _, stderr, made, _ = self.run_launcher([launch], ["--gtest_output=xml:REPORT"])
                self.assertEqual((status, made), (expected_status, 1))
                self.assertIn(says, stderr)

    def test_a_report_left_by_an_earlier_run_does_not_count(self):
        status, _, stderr, _, _ = self.run_launcher([{"stdout": BANNER, "status": 0}], ["--gtest_output=xml:REPORT"],
                                                    existing_report=PASSED_REPORT)
        self.assertEqual(status, 1)
        self.assertIn("no readable report", stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    LAUNCHER = sys.argv.pop(1)
    unittest.main()
