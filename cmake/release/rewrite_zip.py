#!/usr/bin/env python3
"""Writes a zip again in a fixed form, so that the same files always give the same bytes.

Usage: rewrite_zip.py ZIP EPOCH

Entries in sorted order, each dated EPOCH (seconds since 1970, UTC; zip dates begin in 1980),
made on Unix with mode 755 when it was executable and 644 otherwise, deflated at level 9, with no
extra fields (no owners, no access or change times).
"""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the first date a zip can hold


def rewrite(path, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path) as original:
        entries = [(info, original.read(info)) for info in original.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)

    fixed_path = path + ".fixed"
    with zipfile.ZipFile(fixed_path, "w") as fixed:
        for info, data in entries:
            entry = zipfile.ZipInfo(info.filename, date_time=stamp)
            entry.create_system = 3  # Unix, so that the modes below count
            if info.is_dir():
                entry.external_attr = (0o040755 << 16) | 0x10
                entry.compress_type = zipfile.ZIP_STORED
            else:
                executable = (info.external_attr >> 16) & 0o111
                entry.external_attr = (0o100755 if executable else 0o100644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
            fixed.writestr(entry, data, compresslevel=9)
    os.replace(fixed_path, path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rewrite(sys.argv[1], int(sys.argv[2]))
