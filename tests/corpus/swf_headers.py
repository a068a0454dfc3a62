#!/usr/bin/env python3
"""Checks swfinfo's header line for every SWF file of a folder against an independent
decoder (Python's zlib and lzma modules, and a bit reader written here).

usage: swf_headers.py SWFINFO FOLDER
Prints one line per failing file, then "N passed, M failed" (one case per file, and
one for swfinfo's handling of an unreadable file among readable ones). Exits 1 on any
failure; prints a skip line and exits 0 when FOLDER does not exist.
"""
import lzma
import os
import re
import struct
import subprocess
import sys
import zlib

LINE = re.compile(r"^(?P<path>.*): (?P<sig>[FCZ]WS) v(?P<version>\d+) width=(?P<width>-?\d+) "
                  r"height=(?P<height>-?\d+) xmin=(?P<xmin>-?\d+) ymin=(?P<ymin>-?\d+) "
                  r"rate=(?P<rate>\d+\.\d+) frames=(?P<frames>\d+)$")


def body_start(data):
    """The first uncompressed bytes after the 8-byte header (enough for the fields)."""
    sig = data[:3]
    if sig == b"FWS":
        return data[8:40]
    if sig == b"CWS":
        return zlib.decompressobj().decompress(data[8:], 32)
    if sig == b"ZWS":
        props, stream = data[12:17], data[17:]
        decoder = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
        return decoder.decompress(props + b"\xff" * 8 + stream, 32)
    raise ValueError("not a SWF file")


def signed(bits, value):
    return value - (1 << bits) if bits and value >> (bits - 1) else value


def expected_header(data):
    version = data[3]
    body = body_start(data)
    nbits = body[0] >> 3
    bits = "".join(format(b, "08b") for b in body)
    values = [signed(nbits, int(bits[5 + i * nbits:5 + (i + 1) * nbits] or "0", 2)) for i in range(4)]
    xmin, xmax, ymin, ymax = values
    rect_bytes = (5 + 4 * nbits + 7) // 8
    rate, frames = struct.unpack("<HH", body[rect_bytes:rect_bytes + 4])
    return {"sig": data[:3].decode(), "version": version, "width": xmax - xmin, "height": ymax - ymin,
            "xmin": xmin, "ymin": ymin, "rate": rate, "frames": frames}


def reported_header(match):
    fields = {k: int(match[k]) for k in ("version", "width", "height", "xmin", "ymin", "frames")}
    fields["sig"] = match["sig"]
    fields["rate"] = round(float(match["rate"]) * 256)
    return fields


def main():
    swfinfo, folder = sys.argv[1], sys.argv[2]
    if not os.path.isdir(folder):
        print("SKIP: %s is absent; the SWF header corpus check did not run" % folder)
        print("0 passed, 0 failed, 1 skipped")
        return 0
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".swf"))
    missing = os.path.join(folder, "no such file.swf")
    run = subprocess.run([swfinfo, paths[0], missing] + paths[1:], capture_output=True, text=True, timeout=600)
    reported = {}
    for line in run.stdout.splitlines():
        match = LINE.match(line)
        if match:
            reported[match["path"]] = reported_header(match)

    passed = failed = 0
    for path in paths:
        with open(path, "rb") as f:
            expected = expected_header(f.read())
        got = reported.get(path)
        if got == expected:
            passed += 1
        else:
            failed += 1
            print("FAIL %s: swfinfo %s, expected %s" % (os.path.basename(path), got, expected))
    print("%d of %d files agree with the independent decoder" % (passed, len(paths)))

    # The unreadable file gets one line on stderr and the exit status 1; the rest are still read.
    error_lines = run.stderr.splitlines()
    if run.returncode == 1 and len(error_lines) == 1 and error_lines[0].startswith("swfinfo: " + missing + ": "):
        passed += 1
    else:
        failed += 1
        print("FAIL unreadable file: exit %d, stderr %r" % (run.returncode, run.stderr))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
