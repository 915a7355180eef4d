#!/usr/bin/env python3
"""Runs the real-driver guest (see scripts/test-real-drivers.sh) and checks what it sent back.

Two simulated receivers on the host, each behind a QEMU serial backend on its terminal, so that each
hears the rates the guest's driver really sets: one behind the 16550 (ttyS1), one behind the FTDI
adapter. QEMU passes a guest's 400000 baud to a host terminal as 460800; the simulator is told so
(--terminal-rate). The guest's results come back as marked text on a third serial port (a file).
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

LANE_SECONDS = 240  # the whole guest, generously: about a minute on a quiet machine
REMOVED = "the serial device was removed (adapter unplugged?)"
NOTICE = "The port cannot run at 400000 baud; the reset burst went out at the other rates"
UNPLUG_AFTER_BYTES = 20000  # of the upload the receiver has heard when the adapter is pulled


class Sim:
    def __init__(self, program, work, name):
        self.events = os.path.join(work, name + ".events")
        self.image = os.path.join(work, name + ".hex")
        self.process = subprocess.Popen(
            [program, "--events", self.events, "--save-image", self.image, "--flash-seconds", "0.2",
             "--terminal-rate", "460800=400000"],
            stdout=subprocess.PIPE, text=True)
        self.terminal = self.process.stdout.readline().strip()

        self.offset = 0

    def read_events(self):
        with open(self.events) as f:
            return [json.loads(line) for line in f if line.strip()]

    def new_events(self):
        """The events logged since the last call (whole lines only)."""
        with open(self.events) as f:
            f.seek(self.offset)
            text = f.read()
        complete = text[:text.rfind("\n") + 1]
        self.offset += len(complete.encode())
        return [json.loads(line) for line in complete.splitlines() if line.strip()]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)


class Monitor:
    """QEMU's machine protocol (QMP) on a Unix socket."""

    def __init__(self, path):
        for _ in range(100):
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                time.sleep(0.1)
        self.file = self.sock.makefile("rw")
        json.loads(self.file.readline())  # greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            answer = json.loads(self.file.readline())
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise RuntimeError(f"{name}: {answer['error']}")


class Results:
    """The guest's marked output: @@RUN NAME, @@BEGIN NAME ... @@END NAME, other @@ markers."""

    def __init__(self, path):
        self.path = path
        self.text = ""
        self.files = {}
        self.markers = []

    def update(self):
        if os.path.exists(self.path):
            with open(self.path, errors="replace") as f:
                self.text = f.read()
        self.files = {m.group(1): m.group(2) for m in
                      re.finditer(r"@@BEGIN (\S+)\n(.*?)@@END \1\n", self.text, re.S)}
        self.markers = re.findall(r"^@@(RUN \S+|UNPLUGGED|DONE|NO-ADAPTER)$", self.text, re.M)


failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def rates_heard(events, start, end):
    """The rates the receiver's line was set to while bytes arrived, in order of first hearing."""
    rates = []
    for event in events:
        if event.get("ev") == "rx" and start <= event["t"] <= end and event["baud"] not in rates:
            rates.append(event["baud"])
    return rates


def main():
    parser = argparse.ArgumentParser()
    for option in ("kernel", "initrd", "sim", "image", "work"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    with open(args.image, "rb") as f:
        image = f.read()

    began = time.monotonic()
    usb, uart = Sim(args.sim, args.work, "usb"), Sim(args.sim, args.work, "uart")
    results = Results(os.path.join(args.work, "results.txt"))
    qemu = None
    timed_out = True
    try:
        qmp_path = os.path.join(args.work, "qmp.sock")
        qemu = subprocess.Popen([
            "qemu-system-x86_64", "-nodefaults", "-display", "none", "-m", "384", "-smp", "1", "-no-reboot",
            "-kernel", args.kernel, "-initrd", args.initrd, "-append", "console=ttyS0 quiet panic=-1",
            "-chardev", "file,id=console,path=" + os.path.join(args.work, "console.txt"), "-serial", "chardev:console",
            "-chardev", "serial,id=uart,path=" + uart.terminal, "-serial", "chardev:uart",
            "-chardev", "file,id=results,path=" + results.path, "-serial", "chardev:results",
            "-chardev", "serial,id=ftdi,path=" + usb.terminal,
            "-device", "qemu-xhci,id=xhci", "-device", "usb-serial,id=adapter,chardev=ftdi,serial=FT42KAV",
            "-qmp", "unix:" + qmp_path + ",server=on,wait=off"])
        monitor = Monitor(qmp_path)

        run_started = {}
        unplugged_at = None
        replugged = False
        in_boot, uploaded = False, 0
        images_after = {}
        deadline = time.monotonic() + LANE_SECONDS
        while qemu.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
            results.update()
            for marker in results.markers:
                if marker.startswith("RUN ") and marker[4:] not in run_started:
                    name = marker[4:]
                    run_started[name] = time.monotonic()
                    # The image as the run before this one left it.
                    if name == "uart" and os.path.exists(usb.image):
                        images_after["usb"] = open(usb.image, "rb").read()
            if "unplug" not in run_started:
                usb.new_events()  # only what the unplug run brings counts
            elif unplugged_at is None:
                for event in usb.new_events():
                    if event.get("ev") == "state" and str(event.get("to")).lower() == "boot":
                        in_boot = True
                    if in_boot and event.get("ev") == "rx":
                        uploaded += event.get("len", 0)
                if uploaded > UNPLUG_AFTER_BYTES:
                    monitor.command("device_del", id="adapter")
                    unplugged_at = time.monotonic()
            if "UNPLUGGED" in results.markers and not replugged:
                monitor.command("device_add", driver="usb-serial", id="adapter2", chardev="ftdi", serial="FT42KAV")
                replugged = True
        timed_out = qemu.poll() is None
    finally:
        # Nothing outlives the lane, whatever ended it.
        if qemu is not None and qemu.poll() is None:
            qemu.kill()
        if qemu is not None:
            qemu.wait()
        usb.stop()
        uart.stop()
    results.update()
    seconds = time.monotonic() - began
    return check_results(args, results, usb, uart, image, images_after, unplugged_at, timed_out, seconds)


def check_results(args, results, usb, uart, image, images_after, unplugged_at, timed_out, seconds):
    files = results.files
    print(f"guest ran {seconds:.1f} s; markers: {results.markers}")
    check(not timed_out and "DONE" in results.markers, "the guest ran to its end")
    print(files.get("ports", "(no port list)"), end="")
    ports = files.get("ports", "")
    check(re.search(r"^ttyUSB\d+ .*serial FT42KAV", ports, re.M) is not None, "--list-ports shows the adapter's serial")
    check("QEMU" in ports, "--list-ports shows the adapter's maker and product from sysfs")
    check(re.search(r"^ttyS1 +built-in serial port", ports, re.M) is not None, "--list-ports shows ttyS1 as built-in")
    for name in ("usb", "uart", "unplug", "replug"):
        print(f"--- {name}: status {files.get(name + '.status', '?').strip()}; stderr:\n{files.get(name + '.err', '')}")
    check(files.get("usb.status", "").strip() == "0", "upgrade through ttyUSB0 (ftdi_sio) succeeds")
    check(files.get("uart.status", "").strip() == "0", "upgrade through ttyS1 (8250) succeeds")
    check(images_after.get("usb") == image, "the adapter's receiver got the image byte for byte")
    check(open(uart.image, "rb").read() == image if os.path.exists(uart.image) else False,
          "the 16550's receiver got the image byte for byte")
    usb_events, uart_events = usb.read_events(), uart.read_events()
    print(f"rates heard behind the adapter: {rates_heard(usb_events, 0, 1e9)}")
    print(f"rates heard behind the 16550: {rates_heard(uart_events, 0, 1e9)}")
    check(set(rates_heard(usb_events, 0, 1e9)) >= {4800, 9600, 115200, 400000},
          "behind the adapter: 4800, 9600, 115200 and 400000 (as 460800 from QEMU)")
    uart_rates = rates_heard(uart_events, 0, 1e9)
    check(set(uart_rates) >= {4800, 9600, 115200} and 400000 not in uart_rates and 460800 not in uart_rates,
          "behind the 16550: 4800, 9600, 115200 and never 400000")
    check(NOTICE in files.get("uart.log", ""), "the 16550 run's log says the port cannot run at 400000 baud")
    check(NOTICE not in files.get("usb.log", ""), "the adapter's run has no such notice")
    check(unplugged_at is not None, "the adapter was pulled out mid-upload (device_del)")
    check(files.get("unplug.status", "").strip() == "4", "the unplugged run ends with exit status 4")
    check(REMOVED in files.get("unplug.err", ""), "the unplugged run says: " + REMOVED)
    unplug_json = [json.loads(line) for line in files.get("unplug.json", "").splitlines() if line.startswith("{")]
    check(bool(unplug_json) and REMOVED in json.dumps(unplug_json[-1]), "its JSON lines end with the result")
    check(REMOVED in files.get("unplug.log", ""), "its log has the failure")
    latency = files.get("unplug.latency", "").strip()
    print(f"unplug: removal seen by the kernel to the program's end: {latency} s (guest clock)")
    check(latency != "" and float(latency) <= 1.0, "the program ends within a second of the removal")
    print(f"replugged as: {files.get('replugged', '').strip()}")
    check(re.match(r"/dev/ttyUSB\d+", files.get("replugged", "")) is not None, "the adapter came back as a ttyUSB port")
    check(files.get("replug.status", "").strip() == "0", "usb:FT42KAV finds the replugged adapter; the re-run succeeds")
    print(f"real-driver lane: {seconds:.0f} s")
    if failures:
        print("console:\n" + open(os.path.join(args.work, "console.txt"), errors="replace").read()[-3000:])
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
