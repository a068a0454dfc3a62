#!/usr/bin/env python3
"""Writes stream_fixtures.inc: a ZWS movie whose LZMA dictionary (4 KB) is far
smaller than the movie (about 300 KB), for the reader's streamed unpacking.

Made by Python's lzma module (liblzma), an independent encoder. Its matches reach
back up to the whole dictionary and run across the pieces the reader unpacks at a
time; parse_memory_test.cpp compares what it reads with the same tags uncompressed.
Run it again after changing the content below:
    python3 swf/tests/make_stream_fixtures.py
"""
import lzma
import os
import struct


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def body():
    # RECT of 15-bit fields (0, 11000, 0, 8000), 24 fps, 2 frames.
    rect = bytes([0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00])
    out = rect + struct.pack("<HH", 24 << 8, 2)
    seed = 7
    pattern = bytearray()
    while len(pattern) < 3000:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        pattern.append(seed >> 16 & 0xFF)
    for i in range(6):  # unknown tags of 50 KB each, the pattern with a changing byte
        data = bytearray()
        while len(data) < 50000:
            data += pattern
            data[len(data) - 1 - (i * 37) % 3000] ^= 0x5A
        out += tag(87, bytes(data[:50000]))
        out += tag(9, bytes([i, 2 * i, 3 * i])) + tag(1)
    return out + tag(0)


def main():
    plain = body()
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 6, "dict_size": 4096, "lc": 3, "lp": 0, "pb": 2}]
    raw = lzma.compress(plain, format=lzma.FORMAT_RAW, filters=filters)
    props = lzma._encode_filter_properties(filters[0])
    zws = b"ZWS" + bytes([13]) + struct.pack("<I", 8 + len(plain)) + struct.pack("<I", len(raw)) + props + raw
    lines = ["// Written by make_stream_fixtures.py; do not edit.",
             "// A ZWS movie of %d bytes unpacked, LZMA with a 4096-byte dictionary." % (8 + len(plain)),
             "const unsigned char kSmallWindowZws[] = {"]
    for i in range(0, len(zws), 20):
        lines.append("    " + ", ".join("0x%02X" % b for b in zws[i:i + 20]) + ",")
    lines.append("};")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stream_fixtures.inc")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
