#!/usr/bin/env python3
"""Throwaway keys, images and minisign signatures for the signature tests, made with Debian's
minisign. Usage: make_fixtures.py MINISIGN OUTDIR. The keys have no password and never sign
anything but these fixtures."""
import os
import subprocess
import sys

minisign, out = sys.argv[1], sys.argv[2]
KEYS = ("primary", "backup", "revoked", "unknown", "local")


def run(*args):
    subprocess.run([minisign, *args], check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def hex_image(first_byte, records):
    """A small Intel HEX image: `records` data records of 16 bytes from address 0, then EOF."""
    lines = []
    for index in range(records):
        data = bytes((first_byte + index + i) & 0xFF for i in range(16))
        address = index * 16
        body = bytes([16, address >> 8, address & 0xFF, 0]) + data
        lines.append(":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF))
    lines.append(":00000001FF")
    return "".join(line + "\n" for line in lines)


def write(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)


def sign(key, image, comment, signature=None, legacy=False):
    args = ["-S", "-s", f"{out}/keys/{key}.key", "-m", image, "-t", comment]
    if signature:
        args += ["-x", signature]
    if legacy:
        args.append("-l")
    run(*args)


def key_line(key):
    with open(f"{out}/keys/{key}.pub") as f:
        return f.read().splitlines()[1]


def key_id(key):
    with open(f"{out}/keys/{key}.pub") as f:
        return f.readline().split()[-1]


os.makedirs(f"{out}/keys", exist_ok=True)
os.makedirs(f"{out}/keys.d", exist_ok=True)
os.makedirs(f"{out}/images", exist_ok=True)
os.makedirs(f"{out}/signatures", exist_ok=True)
for key in KEYS:
    run("-G", "-W", "-f", "-p", f"{out}/keys/{key}.pub", "-s", f"{out}/keys/{key}.key")

# The tests' own built-in list: the revoked key is also offered by the local folder.
write(f"{out}/test-keys.txt", f"# throwaway keys of the tests\nprimary {key_line('primary')}\n"
      f"backup {key_line('backup')}\nrevoked {key_id('revoked')}\n")
for key in ("local", "revoked"):
    write(f"{out}/keys.d/{key}.pub", open(f"{out}/keys/{key}.pub").read())
    os.chmod(f"{out}/keys.d/{key}.pub", 0o644)
os.chmod(f"{out}/keys.d", 0o755)

images = f"{out}/images"
write(f"{images}/firmware.hex", hex_image(0x10, 48))
write(f"{images}/reset.hex", hex_image(0xA0, 8))
write(f"{images}/backup.hex", hex_image(0x30, 48))
write(f"{images}/local.hex", hex_image(0x50, 48))
write(f"{out}/other.hex", hex_image(0x70, 48))
sign("primary", f"{images}/firmware.hex", "kavrin-image=firmware version=2.26 file=firmware.hex")
sign("primary", f"{images}/reset.hex", "kavrin-image=settings-reset version=2.26 file=reset.hex")
sign("backup", f"{images}/backup.hex", "kavrin-image=firmware version=2.27 file=backup.hex")
sign("local", f"{images}/local.hex", "kavrin-image=firmware version=2.26-lab file=local.hex")

firmware = f"{images}/firmware.hex"
sigs = f"{out}/signatures"
# Another image's signature with a trusted comment naming this one.
sign("primary", f"{out}/other.hex", "kavrin-image=firmware version=2.26 file=firmware.hex",
     signature=f"{sigs}/other-file.minisig")
sign("unknown", firmware, "kavrin-image=firmware version=2.26 file=firmware.hex",
     signature=f"{sigs}/unknown-key.minisig")
sign("revoked", firmware, "kavrin-image=firmware version=2.26 file=firmware.hex",
     signature=f"{sigs}/revoked-key.minisig")
sign("primary", firmware, "kavrin-image=firmware version=2.26 file=firmware.hex",
     signature=f"{sigs}/legacy.minisig", legacy=True)
sign("primary", firmware, "kavrin-image=firmware version=2.25 file=build-2.25.hex",
     signature=f"{sigs}/other-name.minisig")
sign("primary", firmware, "kavrin-image=settings-reset version=2.26 file=firmware.hex",
     signature=f"{sigs}/reset-kind.minisig")
