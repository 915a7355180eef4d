#!/usr/bin/env python3
"""A serial device server (ser2net) on the loopback address, in front of one serial device.

Writes a ser2net configuration of its own (a free 127.0.0.1 port, the device at 9600 8N1 or the
rate given, without modem lines), starts ser2net in the foreground and waits until it listens. Then either

  - without a command: prints the port name to use (rfc2217://127.0.0.1:PORT or
    socket://127.0.0.1:PORT) on one line and serves until SIGTERM, SIGINT or the end of stdin;
    SIGUSR1 stops the server at once while the bridge itself goes on waiting; or
  - with a command after "--": runs it with KAVRIN_TEST_NETWORK_PORT set to that name and exits
    with its status.

Either way ser2net is stopped and its files removed at the end.

--echo serves a pseudo-terminal of its own whose far end sends back every byte it receives,
instead of a device named with --device.

Usage: ser2net_bridge.py (--device PATH | --echo) [--raw] [--rate N] [-- COMMAND [ARGUMENT...]]
"""

import argparse
import errno
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import tty

START_SECONDS = 10.0  # ser2net listens within milliseconds; a loaded machine gets much more
PORT_ATTEMPTS = 5     # another program may take the free port between choosing and listening


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    """True when something listens on 127.0.0.1:port (the kernel's own table, no connection made:
    a connection would make ser2net open the device)."""
    wanted = f"0100007F:{port:04X}"
    try:
        with open("/proc/net/tcp") as table:
            next(table)
            for row in table:
                fields = row.split()
                if fields[1] == wanted and fields[3] == "0A":
                    return True
    except OSError:
        pass
    return False


def configuration(port, device, raw, rate):
    accepter = "tcp" if raw else "telnet(rfc2217),tcp"
    return (
        "connection: &kavrin\n"
        f"  accepter: {accepter},127.0.0.1,{port}\n"
        f"  connector: serialdev,{device},{rate}n81,local\n"
        "  options:\n"
        "    kickolduser: true\n"
    )


def start_server(folder, device, raw, rate):
    """Starts ser2net on a free port; returns (process, port)."""
    ser2net = shutil.which("ser2net") or "/usr/sbin/ser2net"
    if not os.path.exists(ser2net):
        sys.exit("ser2net_bridge: ser2net is not installed (scripts/install-deps.sh network)")
    for _ in range(PORT_ATTEMPTS):
        port = free_port()
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w") as out:
            out.write(configuration(port, device, raw, rate))
        log = open(os.path.join(folder, "ser2net.log"), "w")
        server = subprocess.Popen(
            [ser2net, "-n", "-d", "-c", config, "-P", os.path.join(folder, "ser2net.pid")],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and server.poll() is None and not listening(port):
            time.sleep(0.02)
        if server.poll() is None and listening(port):
            return server, port
        stop_server(server)
    with open(os.path.join(folder, "ser2net.log")) as log:
        sys.exit("ser2net_bridge: ser2net did not start listening:\n" + log.read())


def stop_server(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def echo_far_end(master, stop):
    """Sends back what arrives. The master stays non-blocking; what ser2net has not yet read waits
    here, so a client that stops reading cannot stall the echo."""
    pending = b""
    while not stop.is_set():
        readable, writable, _ = select.select([master], [master] if pending else [], [], 0.05)
        if readable:
            try:
                pending += os.read(master, 4096)
            except BlockingIOError:
                pass
            except OSError as error:
                if error.errno != errno.EIO:  # nobody has the terminal side open just now
                    raise
                time.sleep(0.02)
        if writable:
            try:
                pending = pending[os.write(master, pending):]
            except (BlockingIOError, OSError):
                pass


def main():
    parser = argparse.ArgumentParser(description="ser2net on the loopback address for tests")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--device", help="the serial device (or a link to it) the server drives")
    source.add_argument("--echo", action="store_true", help="a pseudo-terminal that echoes")
    parser.add_argument("--raw", action="store_true", help="plain TCP instead of RFC 2217")
    parser.add_argument("--rate", type=int, default=9600, help="the line's rate until a client sets another")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    folder = tempfile.mkdtemp(prefix="kavrin-ser2net-")
    stop_echo = threading.Event()
    echo = None
    server = None
    try:
        device = args.device
        if args.echo:
            master, terminal = os.openpty()
            tty.setraw(master)
            os.set_blocking(master, False)
            device = os.ttyname(terminal)
            # The terminal side stays open here too, so the pseudo-terminal lives between clients.
            echo = threading.Thread(target=echo_far_end, args=(master, stop_echo), daemon=True)
            echo.start()
        server, port = start_server(folder, device, args.raw, args.rate)
        name = f"{'socket' if args.raw else 'rfc2217'}://127.0.0.1:{port}"

        if command:
            environment = dict(os.environ, KAVRIN_TEST_NETWORK_PORT=name)
            return subprocess.call(command, env=environment)

        stop = threading.Event()
        signal.signal(signal.SIGTERM, lambda *_: stop.set())
        signal.signal(signal.SIGINT, lambda *_: stop.set())
        signal.signal(signal.SIGUSR1, lambda *_: stop_server(server))
        print(name, flush=True)
        # A pipe on stdin is the caller's lifeline: when the caller ends, so does the server.
        watch = [sys.stdin] if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode) else []
        while not stop.is_set():
            readable, _, _ = select.select(watch, [], [], 0.2)
            if readable and not sys.stdin.buffer.read1(4096):
                break
        return 0
    finally:
        if server is not None:
            stop_server(server)
        stop_echo.set()
        if echo is not None:
            echo.join(timeout=1)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
