#!/usr/bin/env python3
"""Draws the pictures of the bundled demo home: the numbered icons of the tax calendar
(calendar/1.png ...) and the background of the printed confirmation (Client2.bin: 8 header
bytes, then a PNG). Plain Python, no imaging library; run it after changing a drawing:

    scripts/draw-demo-pictures.py [data/home]
"""
import math
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    """PNG bytes of an RGBA image; pixel(x, y) answers (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


# Icon n: a coloured disc, square or diamond with a white mark, 16 x 16.
ICONS = [
    ((200, 40, 40), "disc"),      # 1 declarations
    ((30, 110, 200), "square"),   # 2 payments
    ((40, 150, 60), "diamond"),   # 3 reports of agents
    ((220, 140, 20), "disc"),     # 4 other deadlines
]


def icon(colour, shape):
    def pixel(x, y):
        cx, cy = x - 7.5, y - 7.5
        if shape == "disc":
            inside = cx * cx + cy * cy <= 7.2 * 7.2
        elif shape == "square":
            inside = abs(cx) <= 6.5 and abs(cy) <= 6.5
        else:
            inside = abs(cx) + abs(cy) <= 7.5
        if not inside:
            return (0, 0, 0, 0)
        if abs(cx) <= 1.5 and -4.5 <= cy <= 4.5:  # a white bar: "deadline"
            return (255, 255, 255, 255)
        return colour + (255,)
    return pixel


def background(width, height):
    """A light page: a double frame, a faint guilloche band at the top and a round seal."""
    def pixel(x, y):
        r, g, b = 255, 255, 255
        margin = 24
        for inset, colour in ((margin, (120, 150, 190)), (margin + 6, (170, 190, 215))):
            on_x = inset <= x < width - inset and (y == inset or y == height - inset - 1)
            on_y = inset <= y < height - inset and (x == inset or x == width - inset - 1)
            if on_x or on_y:
                r, g, b = colour
        if margin + 10 < y < margin + 60 and margin + 10 < x < width - margin - 10:
            wave = math.sin(x / 9.0 + 4 * math.sin(y / 7.0))
            if abs(wave) < 0.08:
                r, g, b = 205, 220, 238
        cx, cy = width - 150, height - 170
        d = math.hypot(x - cx, y - cy)
        if 78 <= d <= 80 or 64 <= d <= 65:
            r, g, b = 190, 205, 228
        return (r, g, b, 255)
    return pixel


def main():
    home = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "home")
    folder = os.path.join(home, "calendar")
    os.makedirs(folder, exist_ok=True)
    for number, (colour, shape) in enumerate(ICONS, start=1):
        with open(os.path.join(folder, "%d.png" % number), "wb") as out:
            out.write(png(16, 16, icon(colour, shape)))
    width, height = 595, 842  # A4 at 72 dpi
    with open(os.path.join(home, "Client2.bin"), "wb") as out:
        out.write(b"ORVABG01" + png(width, height, background(width, height)))


if __name__ == "__main__":
    main()
