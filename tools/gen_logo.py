#!/usr/bin/env python3
"""Generates the start-up logo table logo_bits in src/display/furniture.cpp.

The logo is 256 x 64 one-bit pixels: an emblem (a ring around a smaller disc) in columns
0..63 and the word mark "hr7413" in bold lower case with a small trademark sign at its upper
right in columns 64..255. Everything is drawn by geometry here: each shape is a test of
whether a point lies inside it, and a pixel is lit when its centre lies inside some shape of
its picture.

Table layout: 256 column records of two 32-bit little-endian words; bit b of word 2i is
column i, row b of the logo (row 0 at the bottom), bit b of word 2i + 1 is row 32 + b.

Usage: tools/gen_logo.py [--out PATH] [--show] [--png PATH]
"""

import argparse
import math
import os
import re
import struct
import sys
import zlib

WIDTH, HEIGHT = 256, 64
EMBLEM_COLUMNS = 64

# Word mark metrics, in logo rows: digits and the ascender of "h" share one height, the
# lower case body is shorter; the mark stands centred in the 64 rows (no descenders).
STROKE = 7.0
CAP = 36.0
XH = 26.0
BASE = (HEIGHT - CAP) / 2
GAP = 5.0  # between letters

# Colours of the rendered preview, as the host shows them.
EMBLEM_RGB = (0xFF, 0xC2, 0x00)
MARK_RGB = (0x00, 0xFF, 0xFF)


# Shapes: callables (x, y) -> bool in glyph coordinates, y up from the baseline.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(*points):
    """A convex or concave polygon by the even-odd rule."""

    def inside(x, y):
        hit = False
        n = len(points)
        for k in range(n):
            (ax, ay), (bx, by) = points[k], points[(k + 1) % n]
            if (ay > y) != (by > y):
                cross = ax + (y - ay) * (bx - ax) / (by - ay)
                if x < cross:
                    hit = not hit
        return hit

    return inside


def ring(cx, cy, ax, ay, thickness, start=0.0, end=360.0):
    """An elliptical band between semi-axes (ax, ay) and (ax - t, ay - t), limited to the
    angles start..end in degrees, counter-clockwise from the +x axis."""

    def inside(x, y):
        dx, dy = x - cx, y - cy
        if (dx / ax) ** 2 + (dy / ay) ** 2 > 1.0:
            return False
        ix, iy = ax - thickness, ay - thickness
        if ix > 0 and iy > 0 and (dx / ix) ** 2 + (dy / iy) ** 2 < 1.0:
            return False
        angle = math.degrees(math.atan2(dy, dx)) % 360.0
        lo, hi = start % 360.0, end % 360.0
        if end - start >= 360.0:
            return True
        return lo <= angle <= hi if lo <= hi else angle >= lo or angle <= hi

    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def glyph_h():
    w = 24.0
    return w, [
        rect(0, 0, STROKE, CAP),
        rect(w - STROKE, 0, w, XH - 11),
        ring(w / 2, XH - 11, w / 2, 11, STROKE, 0, 180),
    ]


def glyph_r():
    w = 19.0
    return w, [
        rect(0, 0, STROKE, XH),
        ring(13, XH - 11, 13, 11, STROKE, 38, 180),
    ]


def glyph_7():
    w = 24.0
    return w, [
        rect(0, CAP - STROKE, w, CAP),
        polygon((w - 8.5, CAP - STROKE), (w, CAP - STROKE), (13.5, 0), (5, 0)),
    ]


def glyph_4():
    w = 26.0
    stem = 15.0
    bar = 9.0
    return w, [
        rect(stem, 0, stem + STROKE, CAP),
        rect(0, bar, w, bar + STROKE),
        polygon((stem - 1, CAP), (stem + STROKE, CAP), (9.5, bar + STROKE), (0, bar + STROKE)),
    ]


def glyph_1():
    w = 15.0
    return w, [
        rect(w - STROKE, 0, w, CAP),
        polygon((0.5, CAP - 11), (w - STROKE, CAP), (w - STROKE, CAP - 8.5), (4, CAP - 15.5)),
    ]


def glyph_3():
    w = 24.0
    counter = (CAP - 3 * STROKE) / 2  # height of each bowl's inside
    b = counter / 2 + STROKE
    upper_y, lower_y = CAP - b, b
    return w, [
        ring(w / 2 - 0.5, upper_y, w / 2 - 0.5, b, STROKE, -90, 155),
        ring(w / 2, lower_y, w / 2, b, STROKE, -155, 90),
        rect(8.5, upper_y - b, w / 2, upper_y - b + STROKE),
    ]


def trademark():
    """A small "TM": strokes two pixels wide, nine rows high, top on the digit top."""
    t, h = 2.0, 9.0
    top = CAP
    shapes = [rect(0, top - t, 7, top), rect(2.5, top - h, 4.5, top)]
    m = 9.0  # left edge of the M
    vx, vy = m + 4.5, top - 5.5  # the M's middle vertex
    shapes += [
        rect(m, top - h, m + t, top),
        rect(m + 7, top - h, m + 7 + t, top),
        polygon((m, top), (m + t + 0.4, top), (vx + 0.7, vy), (vx - 0.7, vy)),
        polygon((m + 7 - 0.4, top), (m + 7 + t, top), (vx + 0.7, vy), (vx - 0.7, vy)),
    ]
    return m + 7 + t, shapes


def word_mark():
    """The shapes of the word mark in logo coordinates, centred in columns 64..255."""
    glyphs = [glyph_h(), glyph_r(), glyph_7(), glyph_4(), glyph_1(), glyph_3()]
    tm_w, tm_shapes = trademark()
    tm_gap = 2.0
    total = sum(w for w, _ in glyphs) + GAP * (len(glyphs) - 1) + tm_gap + tm_w
    span = WIDTH - EMBLEM_COLUMNS
    x = EMBLEM_COLUMNS + round((span - total) / 2)
    placed = []
    for w, shapes in glyphs:
        placed.append((x, shapes))
        x += w + GAP
    placed.append((x - GAP + tm_gap, tm_shapes))
    return placed


def emblem():
    c = EMBLEM_COLUMNS / 2
    return [ring(c, HEIGHT / 2, 30.5, 30.5, 6.5), disc(c, HEIGHT / 2, 16.5)]


def render():
    """The logo as rows of 0/1, rows[r][i] = column i, row r (row 0 at the bottom)."""
    rows = [[0] * WIDTH for _ in range(HEIGHT)]
    for shape in emblem():
        for r in range(HEIGHT):
            for i in range(EMBLEM_COLUMNS):
                if shape(i + 0.5, r + 0.5):
                    rows[r][i] = 1
    for x0, shapes in word_mark():
        for r in range(HEIGHT):
            for i in range(EMBLEM_COLUMNS, WIDTH):
                gx, gy = i + 0.5 - x0, r + 0.5 - BASE
                if any(s(gx, gy) for s in shapes):
                    rows[r][i] = 1
    return rows


def check(rows):
    lit = [(i, r) for r in range(HEIGHT) for i in range(WIDTH) if rows[r][i]]
    mark = [i for i, _ in lit if i >= EMBLEM_COLUMNS]
    if not mark or min(mark) <= EMBLEM_COLUMNS:
        sys.exit("the word mark runs into the emblem columns")
    left = min(mark) - EMBLEM_COLUMNS
    right = WIDTH - 1 - max(mark)
    if abs(left - right) > 1:
        sys.exit("word mark not centred: %d columns free on the left, %d on the right"
                 % (left, right))


def to_bytes(rows):
    out = bytearray()
    for i in range(WIDTH):
        for half in range(2):
            word = 0
            for b in range(32):
                if rows[32 * half + b][i]:
                    word |= 1 << b
            out += struct.pack("<I", word)
    assert len(out) == 2048
    return bytes(out)


def render_table(data):
    lines = ["const std::array<std::uint8_t, 2048> logo_bits = {{"]
    for i in range(WIDTH):
        rec = data[8 * i : 8 * i + 8]
        lines.append("    " + ", ".join("0x%02X" % v for v in rec) + ",  // column %d" % i)
    lines.append("}};")
    return "\n".join(lines)


BEGIN = "// BEGIN logo_bits"
END = "// END logo_bits"


def write_into(path, data):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pattern = re.compile(r"(%s[^\n]*\n).*?(%s)" % (re.escape(BEGIN), re.escape(END)), re.S)
    if not pattern.search(text):
        sys.exit("%s has no %s ... %s block" % (path, BEGIN, END))
    text = pattern.sub(lambda m: m.group(1) + render_table(data) + "\n" + m.group(2), text)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def show(rows):
    for r in range(HEIGHT - 1, -1, -1):
        print("".join(("o" if i < EMBLEM_COLUMNS else "#") if rows[r][i] else "."
                      for i in range(WIDTH)))


def write_png(path, rows, scale=3):
    """The logo on a black surround as the host would show it, enlarged."""
    margin = 8
    w, h = (WIDTH + 2 * margin) * scale, (HEIGHT + 2 * margin) * scale
    raw = bytearray()
    for py in range(h):
        raw.append(0)
        r = HEIGHT - 1 - (py // scale - margin)
        for px in range(w):
            i = px // scale - margin
            rgb = (0, 0, 0)
            if 0 <= i < WIDTH and 0 <= r < HEIGHT and rows[r][i]:
                rgb = EMBLEM_RGB if i < EMBLEM_COLUMNS else MARK_RGB
            raw += bytes(rgb)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "src", "display",
                                                      "furniture.cpp"))
    parser.add_argument("--show", action="store_true",
                        help="print the logo as ASCII art instead of writing the table")
    parser.add_argument("--png", help="also write an enlarged preview PNG")
    args = parser.parse_args()

    rows = render()
    check(rows)
    if args.png:
        write_png(args.png, rows)
    if args.show:
        show(rows)
        return
    write_into(args.out, to_bytes(rows))


if __name__ == "__main__":
    main()
