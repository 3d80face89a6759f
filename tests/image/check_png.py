#!/usr/bin/env python3
"""Decodes the PNG files written by png_sample with Python's zlib and compares every pixel.

Usage: check_png.py <png_sample program> [<argument>...] <scratch folder>
(a program run through an emulator is given as the emulator and its arguments, then the program)
"""
import os
import struct
import subprocess
import sys
import zlib


def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "CRC of " + kind.decode()
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    assert depth == 8 and interlace == 0 and color in (2, 6), header
    bpp = 4 if color == 6 else 3
    stride = width * bpp
    raw = zlib.decompress(idat)
    assert len(raw) == height * (stride + 1), "image data size"
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                pred = 0
            elif kind == 1:
                pred = a
            elif kind == 2:
                pred = b
            elif kind == 3:
                pred = (a + b) // 2
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                raise AssertionError("filter type %d" % kind)
            line[i] = (line[i] + pred) & 0xFF
        out += line
        prev = line
    return width, height, bpp, bytes(out)


def main():
    program, folder = sys.argv[1:-1], sys.argv[-1]
    os.makedirs(folder, exist_ok=True)
    subprocess.run(program + [folder], check=True)
    failures = 0
    for name, size, bpp in (("rgba", (32, 32), 4), ("rgb", (343, 394), 3)):
        width, height, got_bpp, pixels = decode(os.path.join(folder, name + ".png"))
        expected = open(os.path.join(folder, name + ".raw"), "rb").read()
        ok = (width, height) == size and got_bpp == bpp and pixels == expected
        print("%s.png: %s" % (name, "same pixels" if ok else "DIFFERENT"))
        failures += not ok
    print("%d passed, %d failed" % (2 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
