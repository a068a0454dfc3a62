#!/usr/bin/env python3
"""swfinfo's output format and exit status on a few files written here.

usage: swfinfo_test.py SWFINFO
Prints "N passed, M failed" and exits 1 on any failure.
"""
import lzma
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def rect(nbits, *values):
    bits = format(nbits, "05b") + "".join(format(v & ((1 << nbits) - 1), "0%db" % nbits) for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def movie(signature, version, frame, rate, frames):
    body = rect(16, *frame) + struct.pack("<HH", rate, frames) + b"\x40\x00\x00\x00"  # ShowFrame, End
    length = struct.pack("<I", 8 + len(body))
    if signature == "FWS":
        return b"FWS" + bytes([version]) + length + body
    if signature == "CWS":
        return b"CWS" + bytes([version]) + length + zlib.compress(body)
    packed = lzma.compress(body, format=lzma.FORMAT_ALONE)
    return b"ZWS" + bytes([version]) + length + struct.pack("<I", len(packed) - 13) + packed[:5] + packed[13:]


# file name, bytes, the line swfinfo must print after "PATH: "
CASES = [
    ("plain.swf", movie("FWS", 6, (0, 11000, 0, 8000), 24 << 8, 1),
     "FWS v6 width=11000 height=8000 xmin=0 ymin=0 rate=24.00 frames=1"),
    ("offset.swf", movie("CWS", 10, (-200, 10800, -100, 7900), 0x1234, 0),
     "CWS v10 width=11000 height=8000 xmin=-200 ymin=-100 rate=18.203125 frames=0"),
    ("lzma.swf", movie("ZWS", 17, (20, 40, -32768, 32767), 0x1E80, 65535),
     "ZWS v17 width=20 height=65535 xmin=20 ymin=-32768 rate=30.50 frames=65535"),
]


def main():
    swfinfo = sys.argv[1]
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL " + what)

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, data, _ in CASES:
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        not_swf = os.path.join(folder, "notes.txt")
        with open(not_swf, "w") as f:
            f.write("not a movie")
        missing = os.path.join(folder, "missing.swf")

        run = subprocess.run([swfinfo, paths[0], not_swf, paths[1], missing, paths[2]],
                             capture_output=True, text=True, timeout=60)
        lines = run.stdout.splitlines()
        for (name, _, expected), path in zip(CASES, paths):
            line = path + ": " + expected
            check(line in lines, "%s: expected %r in %r" % (name, line, lines))
        check(len(lines) == len(CASES), "one line per readable file: %r" % lines)
        errors = run.stderr.splitlines()
        check(len(errors) == 2 and errors[0].startswith("swfinfo: %s: not a SWF file" % not_swf) and
              errors[1].startswith("swfinfo: %s: cannot open" % missing), "error lines: %r" % errors)
        check(run.returncode == 1, "exit status %d with unreadable files" % run.returncode)

        run = subprocess.run([swfinfo] + paths, capture_output=True, text=True, timeout=60)
        check(run.returncode == 0 and not run.stderr, "exit status %d, stderr %r" % (run.returncode, run.stderr))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
