#!/usr/bin/env python3
"""Checks what two receivers upgraded at once by the Windows command line (fleet_under_wine.sh)
left behind: the JSON lines on stdout, the summary table on stderr, the transcripts, and what each
simulated receiver got and heard.

Usage: check_fleet_run.py SCENARIO WORK EXPECTED-IMAGE PORT-A PORT-B
  WORK holds cli.out, cli.err, logs/ and, for each receiver N (0, 1), N/received.hex and
  N/events.jsonl. Prints each failure and exits 1 when there is any.
"""

import json
import os
import sys

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def read_text(path):
    with open(path, "rb") as file:
        return file.read().decode("utf-8", "replace").replace("\r\n", "\n")


def heard(work, index, command):
    path = os.path.join(work, str(index), "events.jsonl")
    with open(path, encoding="utf-8") as file:
        events = [json.loads(line) for line in file if line.strip()]
    return any(event.get("ev") == "command" and event.get("cmd") == command for event in events)


def table_row(err, port):
    """The summary table's row of a port, from its outcome on."""
    for line in err.splitlines():
        if line.startswith(port + " "):
            return line[len(port):].lstrip()
    return ""


def main():
    scenario, work, expected_image, *ports = sys.argv[1:]
    out = read_text(os.path.join(work, "cli.out"))
    err = read_text(os.path.join(work, "cli.err"))
    objects = [json.loads(line) for line in out.splitlines() if line.strip()]
    summary = [o for o in objects if o.get("type") == "summary"]
    runs = {port: [o for o in objects if o.get("port") == port] for port in ports}
    check(all(o.get("type") == "summary" or o.get("port") in ports for o in objects),
          "an object without its port, or of another port")

    if scenario == "faults":
        with open(expected_image, "rb") as file:
            image = file.read()
        lines = image.count(b"\n")
        expected = [
            ("success", 0, "Upgrade complete: firmware flashed, receiver restarted"),
            ("failed", 1, f"FAILED: Mismatch: uploaded {lines} lines; DSP reported {lines + 1} lines received."),
        ]
        exit_status = 1
        with open(os.path.join(work, "0", "received.hex"), "rb") as file:
            check(file.read() == image, f"{ports[0]} does not hold {expected_image} byte for byte")
        check(heard(work, 0, "S"), f"{ports[0]} was not restarted")
        check(not heard(work, 1, "W"), f"{ports[1]} was flashed after the wrong count")
    else:
        # Cancelled after its step or at once, each run writes its result in its own words.
        text = "CANCELLED"
        expected = [("cancelled", 3, text)] * 2
        exit_status = 3
        check("Cancelling every run after its current step" in err, "no word of the cancel on stderr")
        for index, port in enumerate(ports):
            check(not heard(work, index, "C"), f"{port} was asked for its count after the Ctrl-C")

    if check(len(summary) == 1, "no summary object, or more than one"):
        check(summary[0].get("exit_status") == exit_status, f"the summary's exit status is not {exit_status}")
        check([row.get("port") for row in summary[0].get("ports", [])] == ports,
              "the summary does not list both ports in order")
    for index, port in enumerate(ports):
        outcome, status, text = expected[index]
        if not check(runs[port] and runs[port][-1].get("type") == "result", f"{port}: no result object last"):
            continue
        result = runs[port][-1]
        check(runs[port][0].get("type") == "start", f"{port}: its first object is not its start")
        check(result.get("outcome") == outcome and result.get("exit_status") == status,
              f"{port}: {result.get('outcome')} ({result.get('exit_status')}), not {outcome} ({status})")
        check(text in result.get("text", ""), f"{port}: the result {result.get('text')!r} does not say {text!r}")
        if summary:
            row = next((r for r in summary[0].get("ports", []) if r.get("port") == port), {})
            check(row.get("text") == result.get("text"), f"{port}: the summary's text differs from the result")
        check(table_row(err, port).startswith(outcome + " "), f"{port}: the table's row does not say {outcome}")
        if scenario == "faults":
            log = os.path.join(work, "logs", port + ".log")
            if check(os.path.isfile(log), f"no transcript {log}"):
                transcript = read_text(log)
                check(f" result  {result.get('text')}\n" in transcript, f"{log} does not end with the result")
                check(f" exit    {status}\n" in transcript, f"{log} does not give the exit status {status}")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
