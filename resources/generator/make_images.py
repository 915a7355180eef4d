#!/usr/bin/env python3
"""Makes the placeholder firmware and settings-reset images of this release.

Both images are Intel HEX text with CR LF line ends, at most 32 data bytes a record, extended
linear address records for low memory and memory above 2 GiB, and exact byte sizes. The content
is pseudo-random but structured like a receiver's firmware, and fully determined by the seeds
below, so the committed files can be regenerated and checked at any time:

    make_images.py            write firmware.hex and framreset.hex next to this folder
    make_images.py --check    compare them with what this script makes (exit 1 on a difference)
    make_images.py --out-dir DIR
"""

import argparse
import binascii
import struct
import sys
from pathlib import Path

MAX_DATA_BYTES = 32
LINE_END = b"\r\n"
END_RECORD = b":00000001FF" + LINE_END


class XorShift32:
    """A tiny generator whose sequence never changes between Python versions."""

    def __init__(self, seed):
        self.state = (seed & 0xFFFFFFFF) or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, limit):
        return self.next() % limit


# --- content -------------------------------------------------------------------------------------

def vector_table(rng, count, code_base, code_size):
    """Little-endian pointers into the program, word aligned."""
    words = [code_base + (rng.below(code_size // 4) * 4) for _ in range(count)]
    return struct.pack("<%dI" % count, *words)


def program_code(rng, size):
    """Instruction-like 32-bit words: few distinct opcodes, random operands, some no-ops."""
    opcodes = [0x0C, 0x10, 0x18, 0x1F, 0x24, 0x2B, 0x30, 0x3A, 0x41, 0x48, 0x5D, 0x62, 0x7E, 0x88, 0x9C, 0xA4]
    out = bytearray()
    while len(out) < size:
        r = rng.next()
        if r % 23 == 0:
            word = 0
        else:
            word = (opcodes[r & 15] << 24) | ((r >> 4) & 0x00FFFFFF)
        out += struct.pack("<I", word)
    return bytes(out[:size])


def initialised_data(rng, size):
    """Small integers, flags and coefficient-like values."""
    out = bytearray()
    while len(out) < size:
        kind = rng.below(4)
        if kind == 0:
            out += struct.pack("<H", rng.below(1000))
        elif kind == 1:
            out += struct.pack("<I", rng.next() & 0x0000FFFF)
        elif kind == 2:
            out += bytes([rng.below(2), 0])
        else:
            out += struct.pack("<i", (rng.next() & 0x3FFFFF) - 0x200000)
    return bytes(out[:size])


def settings_table(rng, size):
    """Default settings: 16-byte entries of identifier, kind, value and a check byte."""
    out = bytearray()
    identifier = 0x100
    while len(out) < size:
        kind = rng.below(6)
        value = rng.next().to_bytes(4, "little") + rng.next().to_bytes(4, "little")
        if kind == 0:
            value = bytes(8)
        entry = struct.pack("<HBB", identifier, kind, 8) + value + b"\xFF\xFF\xFF"
        entry += bytes([(-sum(entry)) & 0xFF])
        out += entry
        identifier += 1 + rng.below(3)
    return bytes(out[:size])


def info_block(text, covered, padding):
    """Identification text, the CRC-32 of the given program bytes, then erased-flash padding."""
    body = text.encode("ascii").ljust(40, b"\0")
    return body + struct.pack("<I", binascii.crc32(covered)) + b"\xFF" * padding


# --- Intel HEX -----------------------------------------------------------------------------------
#
# A region is (address, bytes, record size): its data records carry `record size` bytes each (the
# last one of a page may carry fewer) and never cross a 64 KiB page. Every page the image touches
# starts with its type-04 record, low memory included.

INFO_RECORD_BYTES = 16  # the identification block is read by the loader in 16-byte rows


def record(address, kind, data):
    fields = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + data
    checksum = (-sum(fields)) & 0xFF
    return b":" + (fields + bytes([checksum])).hex().upper().encode("ascii") + LINE_END


def page_segments(address, length):
    """(address, length) of the parts of a region that lie in one 64 KiB page each."""
    end = address + length
    while address < end:
        count = min(end - address, 0x10000 - (address & 0xFFFF))
        yield address, count
        address += count


def hex_size(layout):
    """Byte size of the image of a layout of (address, length, record size), without building it."""
    size, page = len(END_RECORD), None
    for address, length, record_bytes in layout:
        for segment_address, count in page_segments(address, length):
            if segment_address >> 16 != page:
                page = segment_address >> 16
                size += len(record(0, 0x04, bytes(2)))
            records = -(-count // record_bytes)
            size += records * len(record(0, 0x00, b"")) + 2 * count
    return size


def hex_text(regions):
    """The image of (address, bytes, record size) regions given in ascending address order."""
    lines, page = [], None
    for address, data, record_bytes in regions:
        for segment_address, count in page_segments(address, len(data)):
            if segment_address >> 16 != page:
                page = segment_address >> 16
                lines.append(record(0, 0x04, struct.pack(">H", page)))
            for offset in range(0, count, record_bytes):
                start = segment_address - address + offset
                chunk = data[start:start + min(record_bytes, count - offset)]
                lines.append(record((segment_address + offset) & 0xFFFF, 0x00, chunk))
    lines.append(END_RECORD)
    return b"".join(lines)


def solve_lengths(fixed, main_address, info_address, info_fixed, target):
    """The length of the main region and the padding of the identification block that give an
    image of exactly `target` bytes: the longest main region for which a padding of 0..63 bytes
    fits, and the smallest such padding. A byte of data adds 2 characters and a record 13; with
    the identification block in short records both vary enough to reach every size."""
    def layout(main, padding):
        return sorted(fixed + [(main_address, main, MAX_DATA_BYTES),
                               (info_address, info_fixed + padding, INFO_RECORD_BYTES)])
    main = (target - hex_size(fixed)) * MAX_DATA_BYTES // len(record(0, 0x00, bytes(MAX_DATA_BYTES)))
    while main > 0 and hex_size(layout(main, 0)) > target:
        main -= 1
    for main in range(main, max(main - 4 * MAX_DATA_BYTES, 0), -1):
        for padding in range(64):
            if hex_size(layout(main, padding)) == target:
                return main, padding
    raise SystemExit("no layout gives %d bytes" % target)


# --- the two images ------------------------------------------------------------------------------

def firmware_image():
    """Firmware 2.25: vectors and initialised data in low memory, the program at 0x80000000."""
    target, code_base, info_address = 1629331, 0x80000000, 0x800F0000
    vectors_size, data_address, data_size = 0x100, 0x00001000, 0x1800
    fixed = [(0x00000000, vectors_size, MAX_DATA_BYTES), (data_address, data_size, MAX_DATA_BYTES)]
    code_size, padding = solve_lengths(fixed, code_base, info_address, 44, target)
    assert code_base + code_size < info_address
    rng = XorShift32(0x4B415652)
    code = program_code(rng, code_size)
    regions = [
        (0x00000000, vector_table(rng, vectors_size // 4, code_base, code_size), MAX_DATA_BYTES),
        (data_address, initialised_data(rng, data_size), MAX_DATA_BYTES),
        (code_base, code, MAX_DATA_BYTES),
        (info_address, info_block("KAVRIN RECEIVER FIRMWARE 2.25 2025-03-14", code, padding), INFO_RECORD_BYTES),
    ]
    return "firmware.hex", target, hex_text(regions)


def framreset_image():
    """Settings reset: a small loader in low memory, the default settings at 0xC0000000."""
    target, settings_base = 188409, 0xC0000000
    vectors_size, loader_address, loader_size, info_address = 0x100, 0x00000400, 0x3000, 0x00007F00
    fixed = [(0x00000000, vectors_size, MAX_DATA_BYTES), (loader_address, loader_size, MAX_DATA_BYTES)]
    settings_size, padding = solve_lengths(fixed, settings_base, info_address, 44, target)
    rng = XorShift32(0x46524D52)
    loader = program_code(rng, loader_size)
    regions = [
        (0x00000000, vector_table(rng, vectors_size // 4, loader_address, loader_size), MAX_DATA_BYTES),
        (loader_address, loader, MAX_DATA_BYTES),
        (info_address, info_block("KAVRIN SETTINGS RESET 2.25 2025-03-14", loader, padding), INFO_RECORD_BYTES),
        (settings_base, settings_table(rng, settings_size), MAX_DATA_BYTES),
    ]
    return "framreset.hex", target, hex_text(regions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out-dir", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="folder of the images (default: the resources folder)")
    parser.add_argument("--check", action="store_true",
                        help="compare the images in the folder with the generated ones; write nothing")
    args = parser.parse_args()

    failed = False
    for name, target, text in (firmware_image(), framreset_image()):
        assert len(text) == target, (name, len(text))
        assert all(len(line) <= 75 for line in text.split(LINE_END)), name
        path = args.out_dir / name
        if not args.check:
            path.write_bytes(text)
            print("%s: %d bytes written" % (path, len(text)))
            continue
        if not path.is_file():
            print("%s: missing" % path)
            failed = True
            continue
        existing = path.read_bytes()
        if existing == text:
            print("%s: identical" % path)
            continue
        first = next((i for i, (a, b) in enumerate(zip(existing, text)) if a != b), min(len(existing), len(text)))
        print("%s: differs from the generated image at byte %d (%d bytes, generated %d)"
              % (path, first, len(existing), len(text)))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
