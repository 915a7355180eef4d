#!/usr/bin/env python3
"""The far end of a serial line for Windows programs running under Wine.

Creates a pseudo-terminal, offers its terminal side to Wine as a free COM port (a symbolic link
comN in the prefix's dosdevices folder), runs the given command with KAVRIN_TEST_COM_PORT=COMN in
its environment, and meanwhile sends back every byte that the program writes to the port. Exits
with the command's status; the link is removed again.

Usage: com_far_end.py COMMAND [ARGUMENT...]
"""

import errno
import os
import select
import subprocess
import sys
import tty

# COM1 to COM4 are Wine's own (COM1 is /dev/ttyS0); the tests keep numbers above 90 unused.
FIRST_PORT_NUMBER = 11
LAST_PORT_NUMBER = 90


def dosdevices_folder():
    prefix = os.environ.get("WINEPREFIX") or os.path.join(os.path.expanduser("~"), ".wine")
    folder = os.path.join(prefix, "dosdevices")
    if not os.path.isdir(folder):
        sys.exit(f"com_far_end: no Wine prefix at {prefix} (run wineboot --init first)")
    return folder


def claim_port(folder, terminal_path):
    """Links the first free comN to the terminal; creating the link is the claim."""
    for number in range(FIRST_PORT_NUMBER, LAST_PORT_NUMBER + 1):
        link = os.path.join(folder, f"com{number}")
        try:
            os.symlink(terminal_path, link)
            return f"COM{number}", link
        except FileExistsError:
            continue
    sys.exit(f"com_far_end: no free COM port in {folder}")


def release_port(link, terminal_path):
    """Removes the link while it is still ours; a link that points elsewhere belongs to another run."""
    try:
        if os.readlink(link) == terminal_path:
            os.unlink(link)
    except FileNotFoundError:
        pass


def echo_until_exit(master, child):
    """Sends back what arrives until the command ends. The master is non-blocking and what the
    program has not yet read waits here, so a program that stops reading cannot stall the echo."""
    pending = b""
    while child.poll() is None:
        readable, writable, _ = select.select([master], [master] if pending else [], [], 0.05)
        if readable:
            try:
                pending += os.read(master, 4096)
            except BlockingIOError:
                pass
            except OSError as error:
                if error.errno != errno.EIO:  # nobody has the terminal side open just now
                    raise
        if writable:
            try:
                pending = pending[os.write(master, pending):]
            except BlockingIOError:
                pass


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit(__doc__)
    master, terminal = os.openpty()
    # Raw 8-bit line, no software flow control, like a serial device nobody has configured yet.
    tty.setraw(terminal)
    os.set_blocking(master, False)
    port_name, link = claim_port(dosdevices_folder(), os.ttyname(terminal))
    try:
        environment = dict(os.environ, KAVRIN_TEST_COM_PORT=port_name)
        # The terminal side stays open here too, so the master never sees a hang-up between the
        # program's opens and closes.
        with subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL) as child:
            echo_until_exit(master, child)
            return child.wait()
    finally:
        release_port(link, os.ttyname(terminal))
        os.close(master)
        os.close(terminal)


if __name__ == "__main__":
    sys.exit(main())
