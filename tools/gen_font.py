#!/usr/bin/env python3
"""Generates src/display/font.cpp, the device font table, from a public-domain misc-fixed
bitmap font (PCF, as installed by Debian's xfonts-base).

The ordinary glyphs (digits, letters, punctuation) come from the source font: its baseline
goes to cell row 2, capitals fit rows 2..11 and descenders rows 0..1. The box, arrow, delta,
cross and battery pieces are the device's own and are fixed column words below.

Usage: tools/gen_font.py [--font PATH] [--out PATH] [--show TEXT]
"""

import argparse
import gzip
import os
import struct
import sys

DEFAULT_FONT = "/usr/share/fonts/X11/misc/7x14.pcf.gz"
FIRST, LAST = 0x22, 0x80
CELL_W, CELL_H = 8, 14
BASELINE_ROW = 2  # cell row of the source font's baseline
CAP_TOP_ROW = 11  # top cell row of capitals and digits
GLYPH_W = 7  # columns 0..6; column 7 stays blank

# PCF table types and format bits.
PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # most significant byte first
PCF_BIT_MASK = 1 << 3  # most significant bit first

# The device's own pieces, leftmost column first; bit 2 + k is cell row k.
SPECIAL = {
    0x22: [0x0000, 0x0000, 0x0000, 0x001C, 0x0020, 0x0040, 0x0040, 0x0040],  # box top-left
    0x23: [0x0040, 0x0040, 0x0020, 0x001C, 0x0000, 0x0000, 0x0000, 0x0000],  # box top-right
    0x24: [0x0000, 0x0000, 0x0000, 0xE000, 0x1000, 0x0800, 0x0800, 0x0800],  # box bottom-left
    0x26: [0x0800, 0x0800, 0x1000, 0xE000, 0x0000, 0x0000, 0x0000, 0x0000],  # box bottom-right
    0x2C: [0x0000, 0x0000, 0x0000, 0xFFFC, 0x0000, 0x0000, 0x0000, 0x0000],  # box left edge
    0x3B: [0x0040] * 8,  # box top edge
    0x5C: [0x0800] * 8,  # box bottom edge
    0x5D: [0x0000, 0x0000, 0x0000, 0xFC7C, 0x0280, 0x0280, 0x0100, 0x0100],  # right edge, pointer
    0x5B: [0x0010, 0x0030, 0x0050, 0x0190, 0x0310, 0x0C10, 0x3FF0, 0x0000],  # delta
    0x2A: [0x0000, 0x18C0, 0x0D80, 0x0700, 0x0700, 0x0D80, 0x18C0, 0x0000],  # cross
    0x5E: [0x0200, 0x0400, 0x0C00, 0x1FF0, 0x3FF0, 0x0C00, 0x0400, 0x0200],  # rising slope
    0x5F: [0x0100, 0x0080, 0x00C0, 0x3FE0, 0x3FF0, 0x00C0, 0x0080, 0x0100],  # falling slope
    0x7E: [0x0780, 0x0480, 0x3CF0, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010],  # battery left, empty
    0x7B: [0x0780, 0x0480, 0x3CF0, 0x2010, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0],  # battery left, full
    0x60: [0x2010] * 8,  # battery middle, empty
    0x7C: [0x2FD0] * 8,  # battery middle, full
    0x27: [0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x3FF0, 0x0000],  # battery right, empty
    0x7D: [0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2010, 0x3FF0, 0x0000],  # battery right, full
    0x7F: [0x0000] * 8,
    0x80: [0x0000] * 8,
}

SPECIAL_NAMES = {
    0x22: "box top-left",
    0x23: "box top-right",
    0x24: "box bottom-left",
    0x26: "box bottom-right",
    0x27: "battery right",
    0x2A: "cross",
    0x2C: "box left edge",
    0x3B: "box top edge",
    0x5B: "delta",
    0x5C: "box bottom edge",
    0x5D: "box pointer",
    0x5E: "rising slope",
    0x5F: "falling slope",
    0x60: "battery middle",
    0x7B: "battery left, full",
    0x7C: "battery mid, full",
    0x7D: "battery right, full",
    0x7E: "battery left",
    0x7F: "blank",
    0x80: "blank",
}


class Pcf:
    """The parts of a PCF font this script needs: properties, metrics, bitmaps, encodings."""

    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        self.data = data
        self.tables = {}
        for n in range(count):
            ttype, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * n)
            self.tables[ttype] = (fmt, size, offset)
        self.properties = self._properties()
        self.metrics = self._metrics()
        self.bitmaps = self._bitmaps()
        self.encoding = self._encodings()

    def _table(self, ttype):
        if ttype not in self.tables:
            raise ValueError("PCF table %d missing" % ttype)
        _, _, offset = self.tables[ttype]
        (fmt,) = struct.unpack_from("<i", self.data, offset)
        endian = ">" if fmt & PCF_BYTE_MASK else "<"
        return fmt, endian, offset + 4

    def _properties(self):
        fmt, e, pos = self._table(PCF_PROPERTIES)
        (nprops,) = struct.unpack_from(e + "i", self.data, pos)
        pos += 4
        raw = []
        for _ in range(nprops):
            name, is_string, value = struct.unpack_from(e + "ibi", self.data, pos)
            raw.append((name, is_string, value))
            pos += 9
        pos += (4 - (nprops & 3)) & 3
        (string_size,) = struct.unpack_from(e + "i", self.data, pos)
        pos += 4
        strings = self.data[pos : pos + string_size]

        def text(off):
            return strings[off : strings.index(b"\0", off)].decode("latin-1")

        return {text(n): (text(v) if s else v) for n, s, v in raw}

    def _metrics(self):
        fmt, e, pos = self._table(PCF_METRICS)
        out = []
        if fmt & PCF_COMPRESSED_METRICS:
            (count,) = struct.unpack_from(e + "h", self.data, pos)
            pos += 2
            for _ in range(count):
                lsb, rsb, width, ascent, descent = (b - 0x80 for b in self.data[pos : pos + 5])
                out.append((lsb, rsb, width, ascent, descent))
                pos += 5
        else:
            (count,) = struct.unpack_from(e + "i", self.data, pos)
            pos += 4
            for _ in range(count):
                lsb, rsb, width, ascent, descent, _attr = struct.unpack_from(
                    e + "hhhhhH", self.data, pos
                )
                out.append((lsb, rsb, width, ascent, descent))
                pos += 12
        return out

    def _bitmaps(self):
        fmt, e, pos = self._table(PCF_BITMAPS)
        (count,) = struct.unpack_from(e + "i", self.data, pos)
        pos += 4
        offsets = struct.unpack_from(e + "%di" % count, self.data, pos)
        pos += 4 * count
        pos += 16  # the four bitmap sizes, one per padding
        pad = 1 << (fmt & 3)
        unit = 1 << ((fmt >> 4) & 3)
        msbit = bool(fmt & PCF_BIT_MASK)
        msbyte = bool(fmt & PCF_BYTE_MASK)
        glyphs = []
        for n in range(count):
            lsb, rsb, _, ascent, descent = self.metrics[n]
            w, h = rsb - lsb, ascent + descent
            stride = ((w + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for r in range(h):
                row_bytes = bytearray(self.data[pos + offsets[n] + r * stride :][:stride])
                if msbit != msbyte and unit > 1:
                    # Bytes within each scan unit are stored in the other order.
                    for u in range(0, stride, unit):
                        row_bytes[u : u + unit] = row_bytes[u : u + unit][::-1]
                bits = []
                for c in range(w):
                    byte = row_bytes[c // 8]
                    bit = (byte >> (7 - c % 8)) & 1 if msbit else (byte >> (c % 8)) & 1
                    bits.append(bit)
                rows.append(bits)
            glyphs.append(rows)
        return glyphs

    def _encodings(self):
        fmt, e, pos = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(e + "hhhhh", self.data, pos)
        pos += 10
        n = (max2 - min2 + 1) * (max1 - min1 + 1)
        idx = struct.unpack_from(e + "%dH" % n, self.data, pos)
        table = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                g = idx[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
                if g != 0xFFFF:
                    table[(b1 << 8) | b2] = g
        return table

    def glyph(self, code):
        """Set pixels of a character as {(column, height above the baseline)}."""
        g = self.encoding[code]
        lsb, _, _, ascent, _ = self.metrics[g]
        pixels = set()
        for r, bits in enumerate(self.bitmaps[g]):
            for c, bit in enumerate(bits):
                if bit:
                    pixels.add((lsb + c, ascent - 1 - r))
        return pixels


def load_font(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return Pcf(data)


def ordinary_words(font, code):
    """Column words of a source glyph: baseline on cell row 2, clipped to columns 0..6 and
    rows 0..13."""
    words = [0] * CELL_W
    for c, h in font.glyph(code):
        row = BASELINE_ROW + h
        if 0 <= c < GLYPH_W and 0 <= row < CELL_H:
            words[c] |= 1 << (2 + row)
    return words


def build_table(font):
    cap = font.properties.get("CAP_HEIGHT", CAP_TOP_ROW - BASELINE_ROW + 1)
    if cap > CAP_TOP_ROW - BASELINE_ROW + 1:
        sys.exit("source capitals are %d rows high; the cell holds %d above the baseline"
                 % (cap, CAP_TOP_ROW - BASELINE_ROW + 1))
    table = []
    for code in range(FIRST, LAST + 1):
        if code in SPECIAL:
            table.append(SPECIAL[code])
        elif code in font.encoding:
            table.append(ordinary_words(font, code))
        else:
            sys.exit("source font has no glyph for 0x%02X" % code)
    for words in table:
        assert len(words) == CELL_W and all(w & 3 == 0 and w <= 0xFFFF for w in words)
    return table


def describe(code):
    if code in SPECIAL_NAMES:
        return SPECIAL_NAMES[code]
    return "'%s'" % chr(code)


def render_cpp(table, font_path, copyright_text):
    lines = [
        "// Generated by tools/gen_font.py from the misc-fixed font %s"
        % os.path.basename(font_path),
        "// (\"%s\"). The committed table is what the firmware uses:" % copyright_text,
        "// change the script and rerun it rather than editing the table by hand.",
        '#include "display/font.h"',
        "",
        "// clang-format off",
        "const std::array<Glyph, FONT_GLYPHS> font_glyphs = {{",
    ]
    for n, words in enumerate(table):
        code = FIRST + n
        body = ", ".join("0x%04X" % w for w in words)
        lines.append("    {{%s}},  // 0x%02X %s" % (body, code, describe(code)))
    lines += ["}};", "// clang-format on", ""]
    return "\n".join(lines)


def show(table, text):
    """ASCII art of a string as draw_text lays it out (leading column, 8 or 4 columns a cell)."""
    columns = [0]
    for ch in text.encode("latin-1"):
        if ch in (0x20, 0x21):
            columns += [0] * (4 if ch == 0x21 else 8)
        elif FIRST <= ch <= LAST:
            columns += table[ch - FIRST]
        else:
            columns += [0] * 8
    out = []
    for row in range(CELL_H - 1, -1, -1):
        out.append("".join("#" if w >> (2 + row) & 1 else "." for w in columns))
    return "\n".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", default=DEFAULT_FONT)
    parser.add_argument("--out", default=os.path.join(here, "..", "src", "display", "font.cpp"))
    parser.add_argument("--show", action="append", default=[],
                        help="print a string as ASCII art instead of writing the table")
    args = parser.parse_args()

    font = load_font(args.font)
    table = build_table(font)
    if args.show:
        for text in args.show:
            print(show(table, text))
            print()
        return
    copyright_text = font.properties.get("COPYRIGHT", "")
    with open(args.out, "w", newline="\n") as f:
        f.write(render_cpp(table, args.font, copyright_text))


if __name__ == "__main__":
    main()
