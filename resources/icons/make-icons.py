#!/usr/bin/env python3
"""Draws the program's icons and writes them as PNG files next to this script.

The application icon (a rounded square with a violet-to-pink gradient and a white music note) is
drawn at 16, 32, 128 and 256 pixels; the tray glyph is a near-white pair of beamed notes whose
shape lies in the alpha channel, at 32 pixels. Drawing is by coverage: every pixel is sampled on
an 8 by 8 grid, so the output is anti-aliased and the same on every run.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 8  # samples per pixel along each axis


def write_png(path, width, height, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rounded_square(x, y, radius):
    """Inside test for the unit square with rounded corners (coordinates 0..1)."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ellipse(x, y, cx, cy, rx, ry, angle):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1


def rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def note(x, y):
    """One eighth note in the unit square."""
    head = ellipse(x, y, 0.42, 0.70, 0.15, 0.11, -0.45)
    stem = rect(x, y, 0.52, 0.22, 0.59, 0.70)
    flag = rect(x, y, 0.52, 0.22, 0.76, 0.31) or ellipse(x, y, 0.70, 0.36, 0.08, 0.10, 0.0) and x > 0.59
    return head or stem or flag


def beamed_notes(x, y):
    """Two notes joined by a beam, for the tray."""
    heads = ellipse(x, y, 0.28, 0.76, 0.14, 0.10, -0.45) or ellipse(x, y, 0.70, 0.68, 0.14, 0.10, -0.45)
    stems = rect(x, y, 0.36, 0.20, 0.43, 0.76) or rect(x, y, 0.78, 0.12, 0.85, 0.68)
    beam_top = 0.20 - (x - 0.36) * (0.08 / 0.49)
    beam = 0.36 <= x <= 0.85 and beam_top <= y <= beam_top + 0.11
    return heads or stems or beam


def coverage(size, inside):
    """Fraction of each pixel's samples for which `inside(x, y)` holds, row by row."""
    out = []
    for py in range(size):
        for px in range(size):
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    hits += inside(x, y)
            out.append(hits / (SS * SS))
    return out


def app_icon(size):
    radius = 0.22
    body = coverage(size, lambda x, y: rounded_square(x, y, radius))
    glyph = coverage(size, note)
    top, bottom = (124, 58, 237), (236, 72, 153)  # violet to pink along the diagonal
    rgba = []
    for i, (a, g) in enumerate(zip(body, glyph)):
        px, py = i % size, i // size
        t = (px + py) / (2 * (size - 1))
        base = [round(top[k] + (bottom[k] - top[k]) * t) for k in range(3)]
        color = [round(base[k] + (255 - base[k]) * g) for k in range(3)]
        rgba += color + [round(255 * a)]
    return rgba


def tray_glyph(size):
    alpha = coverage(size, beamed_notes)
    rgba = []
    for a in alpha:
        rgba += [246, 246, 250, round(255 * a)]
    return rgba


def main():
    for size, name in [(16, "16x16.png"), (32, "32x32.png"), (128, "128x128.png"), (256, "128x128@2x.png")]:
        write_png(os.path.join(HERE, name), size, size, app_icon(size))
    write_png(os.path.join(HERE, "tray-icon.png"), 32, 32, tray_glyph(32))


if __name__ == "__main__":
    main()
