#!/usr/bin/env python3
"""Makes a Windows icon file from PNG pictures of the program's icon: ico.py OUT.ico PNG...

Each picture is kept as PNG inside the icon, as Windows takes it since Vista; the sizes are read
from the pictures' headers."""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG picture")
    return struct.unpack(">II", data[16:24])


def main(out, pngs):
    pictures = []
    for name in pngs:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise ValueError(f"{name}: an icon is at most 256 pixels wide and high")
        pictures.append((width, height, data))
    pictures.sort(key=lambda p: p[0])
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, blobs = b"", b""
    for width, height, data in pictures:
        # 0 stands for 256; no palette, one plane, 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + blobs)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: ico.py OUT.ico PNG...")
    main(sys.argv[1], sys.argv[2:])
