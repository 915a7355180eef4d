#!/usr/bin/env python3
"""Runs a Windows program of this build under Wine; starts it again only if it never started.

Wine, rarely, fails to start a program. Seen here: the launch ends after some 0.05 s with status
1, nothing on stdout, and on stderr only Wine's own "wine client error:0: recvmsg: Connection reset
by peer" (the new process lost its wineserver connection before the program ran); and, reported,
the same with no output at all. Every program this build runs here that fails says why (the
command line, the image check), and a test program always writes the test framework's banner
first, flushed before its first case. So a launch that wrote nothing on stdout and, on stderr,
nothing but Wine's own client errors, and that ended with a failure status or was a test
program's, is one where the program did not start. Only such a launch is made again, at most
twice more, and each time this is said on stderr and, if KAVRIN_WINE_RELAUNCH_LOG names a file,
in a line appended to it. A program that wrote anything of its own ran: its outcome stands, a
failure included.

A test program is one given --gtest_output=xml:REPORT. It is judged by its report as well: a run
counts as passed only when the program ended with status 0 and the report it wrote lists its cases
with none failed.

Usage: run_under_wine.py [--wineserver WINESERVER] [--interrupt-group] WINE PROGRAM.exe [ARGUMENT...]
  WINE is the Wine loader to use (wine or wine64). Output passes through as it comes; the exit
  status is the program's (128 + N when a signal N ended Wine).
  --wineserver: before each launch, start this wineserver for the prefix unless one serves it
  already. A server that a launch starts by itself inherits that launch's pipes and keeps them
  open after the program ended; one started here is detached from every output, and stays for
  five idle minutes.
  --interrupt-group: the program runs in a process group of its own, and an interrupt (SIGINT) of
  this launcher goes on to that whole group, as a terminal's Ctrl-C goes to every process of the
  program it runs (under Wine, the programs it started too; each takes it as a console Ctrl-C).
"""

import os
import selectors
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

LAUNCHES = 3
# Wine's own diagnostics would mix with the program's output; a caller may still ask for them.
DEFAULT_WINEDEBUG = "-all"
REPORT_OPTION = "--gtest_output=xml:"
# What Wine itself writes when a new process cannot talk to the wineserver.
WINE_CLIENT_ERROR = b"wine client error:"
STDERR_KEPT = 4096


def say(text):
    print(f"run_under_wine: {text}", file=sys.stderr, flush=True)


def pass_through(child):
    """Copies the child's stdout and stderr to ours as they come, until it ends. Returns how many
    bytes came on stdout and the first STDERR_KEPT bytes of stderr (None when there were more). A
    wineserver started by this launch may keep the pipes open after the program ended, so the end
    of the program, not the end of the pipes, ends the copying."""
    stdout, stderr = child.stdout.fileno(), child.stderr.fileno()
    targets = {stdout: sys.stdout.buffer, stderr: sys.stderr.buffer}
    selector = selectors.DefaultSelector()
    for pipe in (child.stdout, child.stderr):
        os.set_blocking(pipe.fileno(), False)
        selector.register(pipe, selectors.EVENT_READ)
    stdout_bytes = 0
    stderr_head = b""

    def copy_ready(timeout):
        nonlocal stdout_bytes, stderr_head
        copied = False
        for key, _ in selector.select(timeout):
            try:
                chunk = os.read(key.fd, 65536)
            except BlockingIOError:
                continue
            if not chunk:
                selector.unregister(key.fileobj)
                continue
            copied = True
            targets[key.fd].write(chunk)
            targets[key.fd].flush()
            if key.fd == stdout:
                stdout_bytes += len(chunk)
            elif stderr_head is not None:
                stderr_head += chunk
                if len(stderr_head) > STDERR_KEPT:
                    stderr_head = None
        return copied

    while child.poll() is None and selector.get_map():
        copy_ready(0.1)
    child.wait()
    # What the program wrote just before it ended is already in the pipes.
    while selector.get_map() and copy_ready(0):
        pass
    selector.close()
    return stdout_bytes, stderr_head


def never_started(status, stdout_bytes, stderr_head, test_program):
    if stdout_bytes or stderr_head is None:
        return False
    if not all(line.startswith(WINE_CLIENT_ERROR) for line in stderr_head.splitlines() if line.strip()):
        return False
    return status != 0 or test_program


def start_wineserver(wineserver, environment):
    # Fails at once, harmlessly, when a server already serves the prefix.
    subprocess.run([wineserver, "-p300"], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


def interrupt_groups(groups):
    """A handler of SIGINT that passes it on to the process groups listed."""
    def interrupt(number, frame):
        for group in groups:
            try:
                os.killpg(group, signal.SIGINT)
            except ProcessLookupError:
                pass  # the program has ended

    return interrupt


def launch(command, environment, interrupt_group):
    """Returns the status, how many bytes came on stdout and the head of stderr."""
    groups = []
    if interrupt_group:
        # Taken before the start: a launcher in the background of a script ignores SIGINT, and the
        # program would inherit that; a signal taken here is at its default in the program.
        signal.signal(signal.SIGINT, interrupt_groups(groups))
    with subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=interrupt_group) as child:
        groups.append(child.pid)
        try:
            stdout_bytes, stderr_head = pass_through(child)
        except BaseException:
            child.kill()
            raise
    status = child.returncode
    return (128 - status if status < 0 else status), stdout_bytes, stderr_head


def note_relaunch(command, status, seconds, launch_number):
    program = os.path.basename(command[1])
    text = (f"{program} did not start under Wine (status {status} after {seconds:.2f} s, no output of its own); "
            f"starting it again, launch {launch_number} of {LAUNCHES}")
    say(text)
    log = os.environ.get("KAVRIN_WINE_RELAUNCH_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as file:
            file.write(f"{time.strftime('%H:%M:%S')} {text}: {' '.join(command[1:])}\n")


def report_path(arguments):
    for argument in arguments:
        if argument.startswith(REPORT_OPTION):
            return argument[len(REPORT_OPTION):]
    return None


def report_verdict(path):
    """None when the report lists at least one case and none failed; otherwise why not."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        return f"no readable report of the cases in {path} ({error})"
    cases = root.findall(".//testcase")
    failed = [case for case in cases if case.find("failure") is not None or case.find("error") is not None]
    if not cases:
        return f"the report {path} lists no case"
    if failed:
        names = ", ".join(f"{case.get('classname')}.{case.get('name')}" for case in failed)
        return f"the report {path} lists {len(failed)} failed case(s): {names}"
    return None


def main():
    arguments = sys.argv[1:]
    wineserver = None
    interrupt_group = False
    while arguments:
        if arguments[0] == "--wineserver" and len(arguments) > 1:
            wineserver = arguments[1]
            arguments = arguments[2:]
        elif arguments[0] == "--interrupt-group":
            interrupt_group = True
            arguments = arguments[1:]
        else:
            break
    if len(arguments) < 2:
        sys.exit(__doc__)
    command = arguments  # WINE PROGRAM.exe [ARGUMENT...]
    program = os.path.basename(command[1])
    report = report_path(command[2:])
    environment = dict(os.environ)
    environment.setdefault("WINEDEBUG", DEFAULT_WINEDEBUG)
    # A caller stopping this launch stops the program too.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))

    for launch_number in range(1, LAUNCHES + 1):
        if report and os.path.exists(report):
            os.remove(report)  # a report left by an earlier run must not speak for this one
        if wineserver:
            start_wineserver(wineserver, environment)
        start = time.monotonic()
        status, stdout_bytes, stderr_head = launch(command, environment, interrupt_group)
        if not never_started(status, stdout_bytes, stderr_head, report is not None):
            break
        if launch_number == LAUNCHES:
            say(f"{program} did not start under Wine in {LAUNCHES} launches (status {status}, no output of its own)")
            return status or 1
        note_relaunch(command, status, time.monotonic() - start, launch_number + 1)

    if report and status == 0:
        verdict = report_verdict(report)
        if verdict:
            say(f"{program} ended with status 0, but {verdict}")
            return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
