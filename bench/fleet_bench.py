#!/usr/bin/env python3
"""Many receivers at once against one alone: N simulated receivers pacing at 115200 baud, each
given the settings-reset image (its upload, then the 25-second wait) by one kavrin-upgrade-cli
with N ports, against the single run of one receiver. Prints the wall-time ratio and the CPU the
supervisor itself used (its own user and system time, not its runs'). Asserts nothing.

Usage: fleet_bench.py CLI SIM [N ...]   (default N: 8 16)
"""
import os
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def start_receivers(sim, folder, count):
    receivers = []
    for index in range(count):
        link = os.path.join(folder, f"rx{index}")
        process = subprocess.Popen(
            [sim, "--link", link, "--pace", "--baud", "115200", "--boot-seconds", "0.2"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        process.stdout.readline()  # the port, once it is ready
        receivers.append((process, link))
    return receivers


def own_cpu_seconds(pid):
    """utime + stime of the process alone (fields 14 and 15 of /proc/PID/stat)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def run(cli, ports):
    args = [cli]
    for port in ports:
        args += ["-p", port]
    args += ["--no-firmware", "-q"]
    start = time.monotonic()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cpu = 0.0
    while process.poll() is None:
        try:
            cpu = own_cpu_seconds(process.pid)
        except (OSError, IndexError):
            pass
        time.sleep(0.2)
    wall = time.monotonic() - start
    return process.returncode, wall, cpu


def measure(cli, sim, count):
    with tempfile.TemporaryDirectory(prefix="kavrin-fleet-bench-") as folder:
        receivers = start_receivers(sim, folder, count)
        try:
            return run(cli, [link for _, link in receivers])
        finally:
            for process, _ in receivers:
                process.terminate()
                process.wait()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    cli, sim = sys.argv[1], sys.argv[2]
    counts = [int(n) for n in sys.argv[3:]] or [8, 16]
    status, alone, alone_cpu = measure(cli, sim, 1)
    print(f"one receiver alone, settings-reset image at 115200 baud: {alone:.2f} s (exit {status}), "
          f"CPU {100 * alone_cpu / alone:.2f} % of a core")
    for count in counts:
        status, wall, cpu = measure(cli, sim, count)
        print(f"{count} receivers at once: {wall:.2f} s (exit {status}); ratio {wall / alone:.3f} "
              f"(goal at most 1.10); supervisor CPU {100 * cpu / wall:.2f} % of a core (goal at most 5 %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
