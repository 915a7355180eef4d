#!/usr/bin/env python3
"""Randomized fault soak: kavrin-upgrade-cli against kavrin-sim, several runs at a time.

Each run draws one to three faults of those that end by themselves, the receiver's application
rate, the actions and the images, from a seed of its own ("SEED:RUN"), so any run can be replayed
alone. Every run is held to the same invariants (see Judge); a run that breaks one keeps its files
and prints the command that replays it. Started by scripts/fault-soak.sh.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

RATES = [4800, 9600, 115200, 400000]
BOOT_FAILED = "Timeout while trying to establishing communication to bootloader"
RUN_LIMIT_SECONDS = 300  # the slowest draw (a 60 s boot timeout, a paced image) ends well inside

# The simulators and programs running now, so that an interrupted soak leaves none behind.
LIVE = set()
LIVE_LOCK = threading.Lock()


def spawn(args, **kwargs):
    with LIVE_LOCK:
        process = subprocess.Popen(args, **kwargs)
        LIVE.add(process)
    return process


def reaped(process):
    with LIVE_LOCK:
        LIVE.discard(process)


def stop_everything(signum, _frame):
    with LIVE_LOCK:
        for process in LIVE:
            process.kill()
    print("fault-soak: stopped by signal %d; the runs under way were killed" % signum, flush=True)
    os._exit(128 + signum)


# ---------------------------------------------------------------------------------------------
# Faults: what each may do to the outcome.


class Fault:
    def __init__(self, name, exits, draw, boot_fails=False, slow=False):
        self.name = name
        self.exits = exits  # exit statuses it may cause besides 0
        self.draw = draw  # rng, context -> the --fault argument
        self.boot_fails = boot_fails  # boot mode cannot be established
        self.slow = slow  # costs about a minute (left out with --quick)


def _records_of_first_upload(ctx):
    return max(1, ctx["first_upload_records"])


FAULTS = [
    Fault("silent", {1}, lambda r, c: "silent", boot_fails=True, slow=True),
    Fault("short-greeting", {1}, lambda r, c: "short-greeting", boot_fails=True, slow=True),
    Fault("power-cycle", set(), lambda r, c: "power-cycle=%g" % r.choice([0.5, 1, 2, 3])),
    Fault("power-cycle-late", set(), lambda r, c: "power-cycle=%d" % r.choice([11, 15]), slow=True),
    Fault("chatter", set(), lambda r, c: "chatter"),
    Fault("r-silent", set(), lambda r, c: "r-silent=%g" % r.choice([0.5, 1, 2, 3])),
    Fault("drop-line", {1}, lambda r, c: "drop-line=%d" % r.randint(1, min(200, _records_of_first_upload(c)))),
    Fault("corrupt-line", {1}, lambda r, c: "corrupt-line=%d" % r.randint(1, min(200, _records_of_first_upload(c)))),
    Fault("wrong-count", {1}, lambda r, c: r.choice(["wrong-count", "wrong-count=1", "wrong-count=2"])),
    Fault("endless-data-after-greeting", {1}, lambda r, c: "endless-data=greeting"),
    Fault("flush-data", {1}, lambda r, c: r.choice(["flush-data", "flush-data=1", "flush-data=2", "flush-data=3"])),
    Fault("flash-chatter", {1}, lambda r, c: "flash-chatter"),
    Fault("hang-up", {4}, lambda r, c: "hang-up=%d" % r.randint(1, 300)),
]
# Not drawn: flash-fails, flash-never-ends and endless-data (on "R") keep the program waiting its
# 3000- or 1000-second limits, which only a cancel ends (the fault matrix covers them).

# Faults whose value decides whether they can fail the run.
BENIGN_VALUES = {"flush-data=1", "flush-data=2", "flush-data=3"}


def fault_exits(argument):
    if argument in BENIGN_VALUES:
        return set()
    name = argument.split("=")[0]
    if name == "endless-data":
        return {1}
    for fault in FAULTS:
        if fault.name == name:
            return fault.exits
    return set()


def fault_fails_boot(argument):
    name = argument.split("=")[0]
    return any(f.name == name and f.boot_fails for f in FAULTS)


# ---------------------------------------------------------------------------------------------
# Images.


def record(address, kind, data):
    body = [len(data), (address >> 8) & 0xFF, address & 0xFF, kind] + list(data)
    return ":" + "".join("%02X" % b for b in body) + "%02X" % ((-sum(body)) & 0xFF)


def generated_image(rng):
    """A small Intel HEX image: data records in one or two address ranges, then EOF."""
    lines = []
    segments = rng.choice([1, 1, 2])
    total = rng.randint(1, 250)
    for segment in range(segments):
        base = rng.choice([0x0000, 0x1000, 0x80000000, 0xC0000000]) + segment * 0x10000
        lines.append(record(0, 4, [(base >> 24) & 0xFF, (base >> 16) & 0xFF]))
        address = base & 0xFFFF
        for _ in range(max(1, total // segments)):
            size = rng.choice([16, 16, 16, 32, rng.randint(1, 32)])
            if address + size > 0xFFFF:
                break
            lines.append(record(address, 0, [rng.randrange(256) for _ in range(size)]))
            address += size
    lines.append(record(0, 1, []))
    end = rng.choice(["\r\n", "\n"])
    return end.join(lines) + end


def record_lines(text):
    return [line.rstrip("\r") for line in text.split("\n") if line.startswith(":")]


def decode_hex(text):
    """Address -> byte of the data records."""
    memory = {}
    base = 0
    for line in record_lines(text):
        raw = bytes.fromhex(line[1:])
        count, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
        data = raw[4:4 + count]
        if kind == 0:
            for i, byte in enumerate(data):
                memory[base + address + i] = byte
        elif kind == 2:
            base = ((data[0] << 8) | data[1]) << 4
        elif kind == 4:
            base = ((data[0] << 8) | data[1]) << 16
    return memory


# ---------------------------------------------------------------------------------------------
# One run's draw.


def draw_run(seed, run, quick, embedded):
    rng = random.Random("%s:%d" % (seed, run))
    plan = {"seed": seed, "run": run}
    plan["baud"] = rng.choice(RATES)
    plan["actions"] = rng.choice(["both", "both", "firmware", "reset"])
    images = {}
    for kind in ("firmware", "reset"):
        chosen = plan["actions"] in ("both", kind)
        # The built-in firmware takes a few seconds to check and send; draw it now and then.
        if chosen and rng.random() < (0.15 if kind == "firmware" else 0.3):
            images[kind] = None  # built in
        elif chosen:
            images[kind] = generated_image(rng)
    plan["images"] = images
    first = "firmware" if plan["actions"] in ("both", "firmware") else "reset"
    first_text = images[first] if images[first] is not None else embedded[first]
    context = {"first_upload_records": len(record_lines(first_text))}
    pool = [f for f in FAULTS if not (quick and f.slow)]
    while True:
        chosen = rng.sample(pool, rng.randint(1, 3))
        names = {f.name for f in chosen}
        # A count one too high hides one line lost or damaged: the bootloader's count is all the
        # program can compare, so together they would make the receiver lie, not the program.
        if "wrong-count" not in names or not names & {"drop-line", "corrupt-line"}:
            break
    faults = [fault.draw(rng, context) for fault in chosen]
    plan["faults"] = faults
    plan["ignore_reset"] = (not quick) and rng.random() < 0.03
    plan["flash_seconds"] = rng.choice([0.2, 0.5, 1.0])
    plan["boot_seconds"] = rng.choice([0.05, 0.2, 0.5])
    # Pacing makes an image take its line time: only small images.
    plan["pace"] = all(text is not None for text in images.values()) and rng.random() < 0.3
    return plan


def describe(plan):
    images = ", ".join("%s %s" % (kind, "built-in" if text is None else "%d lines" % len(record_lines(text)))
                       for kind, text in plan["images"].items())
    extra = (" --ignore-reset" if plan["ignore_reset"] else "") + (" --pace" if plan["pace"] else "")
    return "app %d baud, faults %s, actions %s (%s), flash %gs, boot %gs%s" % (
        plan["baud"], " ".join(plan["faults"]), plan["actions"], images, plan["flash_seconds"],
        plan["boot_seconds"], extra)


# ---------------------------------------------------------------------------------------------
# Running it.


def read_events(path):
    events = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line:
                    try:
                        events.append(json.loads(line))
                    except json.JSONDecodeError:
                        events.append({"ev": "unreadable", "raw": line})
    except FileNotFoundError:
        pass
    return events


def port_released(events):
    opened = sum(e.get("ev") == "port_open" for e in events)
    closed = sum(e.get("ev") in ("port_closed", "hang_up") for e in events)
    return opened <= closed


def start_sim(binary, folder, plan):
    args = [binary, "--link", os.path.join(folder, "port"), "--events", os.path.join(folder, "sim-events.jsonl"),
            "--save-image", os.path.join(folder, "received.hex"), "--save-memory",
            os.path.join(folder, "flashed.hex"), "--baud", str(plan["baud"]),
            "--flash-seconds", str(plan["flash_seconds"]), "--boot-seconds", str(plan["boot_seconds"])]
    if plan["ignore_reset"]:
        args.append("--ignore-reset")
    if plan["pace"]:
        args.append("--pace")
    for fault in plan["faults"]:
        args += ["--fault", fault]
    err = open(os.path.join(folder, "sim.err"), "wb")
    sim = spawn(args, stdout=subprocess.PIPE, stderr=err, stdin=subprocess.DEVNULL)
    port = sim.stdout.readline().decode(errors="replace").strip()
    return sim, port, args


def run_one(plan, tools, keep_root):
    folder = tempfile.mkdtemp(prefix="run-%d-" % plan["run"], dir=keep_root)
    for kind, text in plan["images"].items():
        if text is not None:
            with open(os.path.join(folder, kind + ".hex"), "w", newline="") as f:
                f.write(text)
    started = time.monotonic()
    sim, port, sim_args = start_sim(tools["sim"], folder, plan)
    result = {"plan": plan, "folder": folder, "sim_args": sim_args}
    if not port:
        sim.wait(10)
        reaped(sim)
        result.update(exit=None, seconds=0.0, breaks=["the simulator did not start: " + read_text(folder, "sim.err")])
        return result
    cli_args = [tools["cli"], "-p", port, "--json", "--log", os.path.join(folder, "cli.log")]
    if plan["actions"] == "firmware":
        cli_args.append("--no-reset")
    if plan["actions"] == "reset":
        cli_args.append("--no-firmware")
    for kind, option in (("firmware", "--firmware-file"), ("reset", "--reset-file")):
        if plan["images"].get(kind) is not None:
            cli_args += [option, os.path.join(folder, kind + ".hex")]
    # The soak's images are made on the spot, unsigned.
    if any(plan["images"].get(kind) is not None for kind in ("firmware", "reset")):
        cli_args.append("--unsigned")
    result["cli_args"] = cli_args
    with open(os.path.join(folder, "cli.jsonl"), "wb") as out, open(os.path.join(folder, "cli.err"), "wb") as err:
        cli = spawn(cli_args, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        ended = True
        try:
            cli.wait(RUN_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            ended = False
            cli.send_signal(signal.SIGINT)
            try:
                cli.wait(10)
            except subprocess.TimeoutExpired:
                cli.kill()
                cli.wait()
    reaped(cli)
    result["seconds"] = time.monotonic() - started
    result["ended"] = ended
    result["exit"] = cli.returncode
    # The simulator notices the release when it next looks at the line.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and not port_released(read_events(os.path.join(folder, "sim-events.jsonl"))):
        time.sleep(0.05)
    sim.send_signal(signal.SIGTERM)
    try:
        result["sim_exit"] = sim.wait(10)
    except subprocess.TimeoutExpired:
        sim.kill()
        result["sim_exit"] = sim.wait()
    reaped(sim)
    sim.stdout.close()
    result["breaks"] = Judge(result, tools).breaks
    return result


def read_text(folder, name):
    try:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace", newline="") as f:
            return f.read()
    except FileNotFoundError:
        return ""


# ---------------------------------------------------------------------------------------------
# The invariants.


class Judge:
    def __init__(self, result, tools):
        self.breaks = []
        self.result = result
        self.plan = result["plan"]
        folder = result["folder"]
        self.events = read_events(os.path.join(folder, "sim-events.jsonl"))
        self.lines = []
        self.outcome = None
        for raw in read_text(folder, "cli.jsonl").splitlines():
            try:
                obj = json.loads(raw)
            except json.JSONDecodeError:
                self.fail("stdout line that is not JSON: %r" % raw[:120])
                continue
            if obj.get("type") == "log":
                self.lines.append(obj.get("text", ""))
            if obj.get("type") == "result":
                self.outcome = obj
        self.stderr = read_text(folder, "cli.err")
        self.images = {kind: (text if text is not None else tools["embedded"][kind])
                       for kind, text in self.plan["images"].items()}
        self.check(folder)

    def fail(self, text):
        self.breaks.append(text)

    def commands(self, name):
        return [e for e in self.events if e.get("ev") == "command" and e.get("cmd") == name]

    def check(self, folder):
        r = self.result
        status = r["exit"]
        if not r["ended"]:
            self.fail("the program did not end within %d s" % RUN_LIMIT_SECONDS)
        if status is None or status < 0:
            self.fail("the program died of signal %s" % (-status if status is not None else "?"))
        elif status not in (0, 1, 4):
            self.fail("exit status %d" % status)
        for text in ("AddressSanitizer", "runtime error:", "LeakSanitizer", "terminate called"):
            if text in self.stderr or text in read_text(folder, "sim.err"):
                self.fail("a crash report (%s) on stderr" % text)
        if r.get("sim_exit") != 0:
            self.fail("the simulator exited with %s" % r.get("sim_exit"))
        if self.outcome is None:
            self.fail("no result line in the JSON output")
        elif self.outcome.get("exit_status") != status:
            self.fail("result says exit %s, the program exited %s" % (self.outcome.get("exit_status"), status))
        result_text = self.outcome.get("text", "") if self.outcome else ""
        if status != 0 and "complete" in (result_text + self.stderr).lower():
            self.fail("a failed run says complete: %r" % result_text)
        if not port_released(self.events):
            self.fail("the port was not released (the simulator saw it open after the program ended)")
        self.check_outcome_explained(status)
        self.check_logs_agree(status)
        if status == 0:
            self.check_success(folder)

    def check_outcome_explained(self, status):
        allowed = {0}
        for fault in self.plan["faults"]:
            allowed |= fault_exits(fault)
        # An application that takes no reset still comes up in its bootloader after a power cycle.
        power_cycled = any(f.startswith("power-cycle") for f in self.plan["faults"])
        boot_can_fail = (self.plan["ignore_reset"] and not power_cycled) or any(
            fault_fails_boot(f) for f in self.plan["faults"])
        if boot_can_fail:
            allowed.add(1)
        if status is not None and status >= 0 and status not in allowed:
            self.fail("exit %d, which none of the faults explains (allowed: %s)" % (status, sorted(allowed)))
        if BOOT_FAILED in self.lines and not boot_can_fail:
            self.fail("boot mode was not established, and no fault explains it; " + self.what_the_receiver_heard())
        if boot_can_fail and status == 0:
            self.fail("boot mode was established although the receiver could not have entered it")

    def what_the_receiver_heard(self):
        """The rates the receiver read bytes at before its bootloader, and the changes it noticed."""
        heard = []
        for event in self.events:
            if event.get("ev") == "state" and event.get("to") == "starting":
                heard.append("then entered its bootloader (%s)" % event.get("cause"))
                break
            if event.get("ev") == "rx":
                heard.append("%s bytes at %s%s" % (event.get("len"), event.get("baud"),
                                                   " heard" if event.get("heard") else ""))
            if event.get("ev") == "line_changed":
                heard.append("(rate %s -> %s since its last read)" % (event.get("from"), event.get("to")))
        return "the receiver at %d read: %s" % (self.plan["baud"], ", ".join(heard[:24]) or "nothing")

    def check_logs_agree(self, status):
        """What the program says it sent, counted and flashed against what the receiver logged."""
        counts = [e for e in self.events if e.get("ev") == "count"]
        resets = self.commands("R")
        sent = [int(line.split()[0]) for line in self.lines
                if line.endswith(" lines uploaded") and line.split()[0].isdigit()]
        said_reset = sum(line == "Resetting DSP linecounter" for line in self.lines)
        if said_reset < len(resets) or len(resets) < sum(line == "Uploading firmware..." for line in self.lines):
            self.fail("the program said 'Resetting DSP linecounter' %d times, the receiver heard R %d times"
                      % (said_reset, len(resets)))
        # Each "C" answered: the receiver's count of lines seen since R, and what it reported.
        if len(counts) > len(sent):
            self.fail("the receiver answered C %d times, the program finished %d uploads" % (len(counts), len(sent)))
        for index, count in enumerate(counts):
            if index >= len(sent):
                break
            if count.get("seen") != sent[index]:
                self.fail("upload %d: the program sent %d record lines, the receiver saw %s"
                          % (index + 1, sent[index], count.get("seen")))
            ok = "File uploaded OK"
            mismatch = "Mismatch: uploaded %d lines; DSP reported %s lines received" % (sent[index],
                                                                                       count.get("reported"))
            verdicts = [line for line in self.lines if line == ok or line.startswith("Mismatch: ")]
            if index < len(verdicts):
                expected = ok if count.get("reported") == sent[index] else mismatch
                if verdicts[index] != expected:
                    self.fail("upload %d: the program said %r, the receiver reported %s of %d"
                              % (index + 1, verdicts[index], count.get("reported"), sent[index]))
        flash_given = sum(line == "Flash command given" for line in self.lines)
        if flash_given != len(self.commands("W")):
            self.fail("the program gave %d flash commands, the receiver heard W %d times"
                      % (flash_given, len(self.commands("W"))))
        flashed = sum(e.get("ev") == "flashed" for e in self.events)
        said_flashed = sum(line == "Flash succesful!" for line in self.lines)
        if said_flashed != flashed:
            self.fail("the program said 'Flash succesful!' %d times, the receiver flashed %d times"
                      % (said_flashed, flashed))
        # The receiver is restarted after a success, or handed back after a failure or a cancel that
        # wrote nothing to it: no "W" and no settings-reset image begun. The result says which.
        restarted = len(self.commands("S")) > 0
        handed_back = status != 0 and (self.outcome or {}).get("restarted_because") in ("failed", "cancelled")
        if restarted != (status == 0 or handed_back):
            self.fail("exit %s but the receiver %s restarted" % (status, "was" if restarted else "was not"))
        if handed_back and self.commands("W"):
            self.fail("the receiver was handed back after the flash command")
        if bool((self.outcome or {}).get("restarted")) != restarted:
            self.fail("the result says restarted=%s, the receiver %s S"
                      % ((self.outcome or {}).get("restarted"), "heard" if restarted else "never heard"))

    def check_success(self, folder):
        actions = self.plan["actions"]
        last = "reset" if actions in ("both", "reset") else "firmware"
        expected = "".join(line + "\r\n" for line in record_lines(self.images[last]))
        if read_text(folder, "received.hex") != expected:
            self.fail("exit 0, but the receiver's last upload differs from the %s image" % last)
        if actions in ("both", "firmware"):
            if decode_hex(read_text(folder, "flashed.hex")) != decode_hex(self.images["firmware"]):
                self.fail("exit 0, but the receiver's flash differs from the firmware image")
        uploads = [e for e in self.events if e.get("ev") == "count"]
        if any(e.get("errors") != 0 for e in uploads):
            self.fail("exit 0, but the receiver found bad record lines")


# ---------------------------------------------------------------------------------------------


def embedded_images(build):
    paths = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            for kind, key in (("firmware", "KAVRIN_FIRMWARE_HEX:"), ("reset", "KAVRIN_FRAMRESET_HEX:")):
                if line.startswith(key):
                    paths[kind] = line.split("=", 1)[1].strip()
    images = {}
    for kind, path in paths.items():
        with open(path, encoding="latin-1", newline="") as f:
            images[kind] = f.read()
    return images


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runs", type=int, nargs="?", default=0)
    parser.add_argument("seed", nargs="?", default=None)
    parser.add_argument("--build", default="build")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--quick", action="store_true", help="leave out the faults that cost a minute")
    parser.add_argument("--replay", metavar="SEED:RUN", help="that run alone (with the same --quick)")
    parser.add_argument("--keep", default=None, help="folder for the runs' files (default: BUILD/fault-soak)")
    parser.add_argument("--list", action="store_true", help="print what each run draws, run nothing")
    parser.add_argument("--script", default="scripts/fault-soak.sh")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tools = {"sim": os.path.join(build, "kavrin-sim"), "cli": os.path.join(build, "kavrin-upgrade-cli")}
    for tool in tools.values():
        if not os.access(tool, os.X_OK):
            sys.exit("fault-soak: %s is missing: build the targets kavrin-sim and kavrin-upgrade-cli" % tool)
    tools["embedded"] = embedded_images(build)

    if args.replay:
        seed, run = args.replay.rsplit(":", 1)
        runs = [int(run)]
    else:
        if args.runs < 1:
            sys.exit("usage: scripts/fault-soak.sh N [SEED] [--jobs J] [--quick]   |   --replay SEED:RUN")
        seed = args.seed if args.seed is not None else str(random.SystemRandom().randrange(10 ** 6))
        runs = list(range(1, args.runs + 1))
    quick = " --quick" if args.quick else ""
    if args.list:
        for run in runs:
            print("run %s:%d  %s" % (seed, run, describe(draw_run(seed, run, args.quick, tools["embedded"]))))
        return
    print("fault-soak: seed %s, %d run%s, %d at a time%s" % (seed, len(runs), "" if len(runs) == 1 else "s",
                                                          max(1, args.jobs), quick), flush=True)
    keep_root = os.path.abspath(args.keep or os.path.join(build, "fault-soak"))
    os.makedirs(keep_root, exist_ok=True)

    signal.signal(signal.SIGINT, stop_everything)
    signal.signal(signal.SIGTERM, stop_everything)
    lock = threading.Lock()
    tally = {"breaks": 0, "exits": {}}
    started = time.monotonic()

    def one(run):
        plan = draw_run(seed, run, args.quick, tools["embedded"])
        result = run_one(plan, tools, keep_root)
        with lock:
            status = result["exit"]
            tally["exits"][status] = tally["exits"].get(status, 0) + 1
            verdict = "ok" if not result["breaks"] else "BROKEN"
            print("run %s:%d  %s  -> exit %s in %.1f s: %s" % (seed, run, describe(plan), status,
                                                               result["seconds"], verdict), flush=True)
            if result["breaks"]:
                tally["breaks"] += 1
                for text in result["breaks"]:
                    print("    broken: " + text, flush=True)
                print("    logs kept in %s (sim-events.jsonl, cli.log, cli.jsonl)" % result["folder"], flush=True)
                print("    replay: %s --replay %s:%d%s --build %s" % (args.script, seed, run, quick,
                                                                     shlex.quote(build)), flush=True)
            else:
                shutil.rmtree(result["folder"], ignore_errors=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for future in concurrent.futures.as_completed([pool.submit(one, run) for run in runs]):
            future.result()
    exits = ", ".join("exit %s: %d" % (k, v) for k, v in sorted(tally["exits"].items(), key=lambda kv: str(kv[0])))
    print("fault-soak: seed %s: %d runs in %.0f s, %d broken (%s)" % (seed, len(runs), time.monotonic() - started,
                                                                    tally["breaks"], exits), flush=True)
    sys.exit(1 if tally["breaks"] else 0)


if __name__ == "__main__":
    main()
