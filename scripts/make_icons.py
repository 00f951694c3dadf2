#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the eight 31 x 31 command pictures of the main window.

Active pictures are IA_OPEN, IA_PROG, IA_STOP and IA_INFO; the inactive ones
(II_...) are the same drawings in grey. Run it again after changing a drawing:

    scripts/make_icons.py src/ui/icons

Only the standard library is used: shapes are sampled 4 x 4 times per pixel
for smooth edges and written as RGBA PNG files.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 31
SAMPLES = 4


# --- Shapes: each answers whether a point (in pixel units) lies inside ---------

def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < cross:
                    hit = not hit
        return hit
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x1, y1, x2, y2):
    return lambda x, y: x1 <= x <= x2 and y1 <= y <= y2


def rounded_rect(x1, y1, x2, y2, r):
    def inside(x, y):
        if not (x1 <= x <= x2 and y1 <= y <= y2):
            return False
        cx = min(max(x, x1 + r), x2 - r)
        cy = min(max(y, y1 + r), y2 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def octagon(cx, cy, r):
    points = [(cx + r * math.cos(math.radians(22.5 + 45 * k)),
               cy + r * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]
    return polygon(points)


def grown(points, by):
    """The polygon pushed outwards from its centre by `by` pixels (for outlines)."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        d = math.hypot(x - cx, y - cy) or 1.0
        out.append((x + (x - cx) / d * by, y + (y - cy) / d * by))
    return out


# --- The drawings: lists of (shape, colour), later entries on top --------------

def open_picture():
    back = [(2, 6), (11, 6), (13.5, 8.5), (28, 8.5), (28, 26), (2, 26)]
    front = [(7, 12.5), (30, 12.5), (26, 26), (2, 26)]
    return [
        (polygon(grown(back, 1.0)), (110, 72, 10)),
        (polygon(back), (214, 150, 36)),
        (polygon(grown(front, 1.0)), (120, 80, 12)),
        (polygon(front), (252, 204, 84)),
        (rect(4, 24, 27, 24.8), (214, 150, 36)),
    ]


def program_picture():
    shapes = [(rounded_rect(7, 12, 24, 28, 1.5), (40, 40, 48)),
              (rounded_rect(8, 13, 23, 27, 1.0), (72, 72, 84))]
    for y in (15, 19.5, 24):
        shapes.append((rect(3.5, y - 0.9, 7, y + 0.9), (168, 168, 178)))
        shapes.append((rect(24, y - 0.9, 27.5, y + 0.9), (168, 168, 178)))
    shapes.append((circle(11, 16, 1.2), (150, 150, 160)))
    arrow = [(12.5, 1.5), (18.5, 1.5), (18.5, 9), (24, 9), (15.5, 18.5), (7, 9), (12.5, 9)]
    shapes.append((polygon(grown(arrow, 1.2)), (16, 96, 32)))
    shapes.append((polygon(arrow), (48, 184, 72)))
    return shapes


def stop_picture():
    return [
        (octagon(15.5, 15.5, 15.0), (120, 16, 16)),
        (octagon(15.5, 15.5, 13.8), (214, 38, 38)),
        (octagon(15.5, 15.5, 12.4), (238, 236, 236)),
        (octagon(15.5, 15.5, 11.4), (214, 38, 38)),
        (rounded_rect(10, 10, 21, 21, 1.5), (250, 250, 250)),
    ]


def info_picture():
    return [
        (circle(15.5, 15.5, 15.0), (16, 56, 128)),
        (circle(15.5, 15.5, 13.8), (40, 104, 204)),
        (circle(15.5, 8.5, 2.4), (255, 255, 255)),
        (rect(13.5, 12.5, 17.5, 22.5), (255, 255, 255)),
        (rect(11.5, 12.5, 17.5, 14.5), (255, 255, 255)),
        (rect(11.5, 21.5, 19.5, 24), (255, 255, 255)),
    ]


PICTURES = {
    "OPEN": open_picture,
    "PROG": program_picture,
    "STOP": stop_picture,
    "INFO": info_picture,
}


# --- Rendering -----------------------------------------------------------------

def render(shapes, greyed):
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = SAMPLES * SAMPLES
            if a == 0:
                row.append((0, 0, 0, 0))
                continue
            r, g, b = r / a, g / a, b / a
            alpha = a / n
            if greyed:
                # Unavailable: light grey, faded, so it reads as switched off.
                lum = 0.30 * r + 0.59 * g + 0.11 * b
                r = g = b = 118 + lum * 0.42
                alpha *= 0.8
            row.append((round(r), round(g), round(b), round(alpha * 255)))
        pixels.append(row)
    return pixels


def png(pixels):
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "src/ui/icons")
    out.mkdir(parents=True, exist_ok=True)
    for name, drawing in PICTURES.items():
        shapes = drawing()
        (out / f"IA_{name}.png").write_bytes(png(render(shapes, greyed=False)))
        (out / f"II_{name}.png").write_bytes(png(render(shapes, greyed=True)))
    print(f"make_icons: eight pictures in {out}")


if __name__ == "__main__":
    main()
