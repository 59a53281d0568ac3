#!/usr/bin/env python3
"""Draws the CD launcher's picture and icon, and the cursor the launcher's
tests load, from code (Python 3, standard library only).

Remake them, from the repository's root:

    python3 tools/assets/make_autorun_assets.py

It writes
    autorun/resources/autorun.bmp   bitmap 108, 600 x 407, 8-bit palette,
                                    and autorun-125.bmp to autorun-200.bmp,
                                    the same picture drawn at 125, 150, 175
                                    and 200 % (bitmaps 1108 to 4108), these
                                    run-length encoded (BI_RLE8)
    autorun/resources/autorun.ico   icon 105, 16 to 64 pixels square
    autorun/tests/probe.cur         cursor 106 of the tests' probe library,
                                    32 x 32 monochrome, hot spot (7, 3)
and the output is byte-for-byte the same on every run. With --check it
writes nothing and fails when a file differs from what it would draw.

The letters come from a 5 x 7 pixel font of our own, scaled by whole
pixels. The picture is drawn straight in palette indexes: each material
(sky, disc, gold, steel, ink) owns a ramp of palette entries, so that no
colour is lost to quantising.

The picture is described in the pixels of its 100 % size and drawn afresh
at every scale: the sky and the disc are computed at each device pixel,
and the letters' pixels and the plates' edges and bevels are whole device
pixels at each scale (a font pixel of 2 is 3 at 125 %), so that no scale
has uneven letters. Lengths scale rounded half up, as MulDiv rounds: the
plates lie exactly under the hot areas a window lays out with MulDiv.
"""

import math
import os
import struct
import sys

from make_assets import bmp8_file

WIDTH, HEIGHT = 600, 407

# The scales the picture is drawn at, in percent of 96 dpi.
SCALES = (100, 125, 150, 175, 200)

# The icon sizes Windows asks for between 100 and 200 %.
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64)


def scaled(n, percent):
    """A length of the 100 % picture at percent, rounded half up."""
    return (n * percent + 50) // 100

# The two hot areas of the launcher, in pixels (left, top, right, bottom;
# right and bottom exclusive): the plates are drawn exactly under them.
INSTALL_RECT = (87, 315, 208, 354)
QUIT_RECT = (374, 315, 495, 354)

# 5 x 7 glyphs, one string a row, "#" set.
FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "b": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    "c": [".....", ".....", ".###.", "#....", "#....", "#...#", ".###."],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "g": [".....", ".####", "#...#", "#...#", ".####", "....#", ".###."],
    "h": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "y": [".....", ".....", "#...#", "#...#", ".####", "....#", ".###."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}
GLYPH_W, GLYPH_H = 5, 7


def text_size(text, scale, bold=0):
    advance = (GLYPH_W + 1) * scale
    width = len(text) * advance - scale + bold
    return width, GLYPH_H * scale


def text_pixels(text, x0, y0, scale, bold=0):
    """The set of pixels the text covers, top-left corner at (x0, y0), a
    font pixel scale pixels square; bold widens every stroke by that many
    pixels to the right."""
    covered = set()
    for n, ch in enumerate(text):
        rows = FONT[ch]
        gx = x0 + n * (GLYPH_W + 1) * scale
        for row, bits in enumerate(rows):
            for col, bit in enumerate(bits):
                if bit != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale + bold):
                        covered.add((gx + col * scale + dx, y0 + row * scale + dy))
    return covered


# Palette: each material a ramp of entries from dark to light.
def _lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def _ramp(stops, t):
    t = max(0.0, min(1.0, t))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return _lerp(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0.0)
    return stops[-1][1]


MATERIALS = [
    # name, entries, colour stops (0..255 a channel)
    ("sky", 96, [(0.0, (4, 6, 30)), (0.45, (22, 20, 92)), (0.8, (70, 34, 130)), (1.0, (120, 70, 170))]),
    ("disc", 48, [(0.0, (40, 48, 80)), (0.5, (130, 150, 190)), (0.8, (200, 210, 235)), (1.0, (250, 250, 255))]),
    ("gold", 48, [(0.0, (70, 36, 4)), (0.4, (170, 100, 10)), (0.75, (240, 190, 60)), (1.0, (255, 245, 190))]),
    ("steel", 40, [(0.0, (30, 34, 48)), (0.5, (110, 122, 150)), (0.85, (190, 200, 222)), (1.0, (240, 244, 252))]),
    ("ink", 24, [(0.0, (0, 0, 0)), (1.0, (255, 255, 255))]),
]


def build_palette():
    palette, bases = [], {}
    for name, count, stops in MATERIALS:
        bases[name] = (len(palette), count)
        for i in range(count):
            palette.append(tuple(int(round(c)) for c in _ramp(stops, i / (count - 1))))
    assert len(palette) == 256
    return palette, bases


PALETTE, BASES = build_palette()


def shade(material, t):
    base, count = BASES[material]
    t = max(0.0, min(1.0, t))
    return base + int(round(t * (count - 1)))


class Lcg:
    """Deterministic pseudo-random numbers in [0, 1)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


def draw_picture(percent=100):
    w, h = scaled(WIDTH, percent), scaled(HEIGHT, percent)
    k = percent / 100.0
    px = [0] * (w * h)

    def put(x, y, index):
        if 0 <= x < w and 0 <= y < h:
            px[y * w + x] = index

    def at(device):
        # The 100 % picture's coordinate of a device pixel.
        return (device + 0.5) / k - 0.5

    def cells(start, end):
        # The device pixels whose centres lie in [start, end) of the 100 %
        # picture.
        return range(int(math.ceil(start * k - 0.5)), int(math.ceil(end * k - 0.5)))

    # Night sky: darker at the top, a light band falling across it, and an
    # ordered dither so that the ramp shows no steps.
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    for yd in range(h):
        y = at(yd)
        for xd in range(w):
            x = at(xd)
            t = 0.15 + 0.6 * (y / HEIGHT)
            band = math.exp(-(((x - 1.3 * y) - 120) / 160.0) ** 2)
            t += 0.25 * band
            t += (bayer[yd % 4][xd % 4] - 7.5) / 16.0 / 95.0
            put(xd, yd, shade("sky", t))

    rnd = Lcg(108)
    for _ in range(140):
        x, y = int(rnd.next() * WIDTH), int(rnd.next() * 290)
        bright = 0.4 + 0.6 * rnd.next() ** 2
        stars = [(x, y, bright)]
        if bright > 0.85:
            stars += [(x + dx, y + dy, bright * 0.6) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
        for sx, sy, light in stars:
            for yd in cells(sy, sy + 1):
                for xd in cells(sx, sx + 1):
                    put(xd, yd, shade("ink", light))

    # A compact disc rising behind the title, lit from the upper left.
    cx, cy, outer, hole = 455, 170, 128, 18
    for yd in cells(cy - outer, cy + outer + 1):
        y = at(yd)
        for xd in cells(cx - outer, cx + outer + 1):
            x = at(xd)
            d = math.hypot(x - cx, y - cy)
            if d > outer or d < hole:
                continue
            angle = math.atan2(y - cy, x - cx)
            light = 0.55 + 0.35 * math.cos(2 * (angle + 2.3)) + 0.08 * math.sin(d / 3.0)
            if d < hole + 22:
                light = 0.35 + 0.15 * ((d - hole) / 22.0)
            if d > outer - 2:
                light = 0.25
            light += (bayer[yd % 4][xd % 4] - 7.5) / 16.0 / 47.0
            put(xd, yd, shade("disc", light))

    # Title, with a shadow dropped down and to the right.
    title = "Quorvex"
    scale, bold = scaled(10, percent), scaled(1, percent)
    tw, th = text_size(title, scale, bold)
    tx, ty = scaled(48, percent), scaled(52, percent)
    drop = scaled(6, percent)
    for x, y in text_pixels(title, tx + drop, ty + drop, scale, bold):
        put(x, y, shade("sky", 0.02))
    for x, y in text_pixels(title, tx, ty, scale, bold):
        t = 1.0 - (y - ty) / th
        put(x, y, shade("gold", 0.3 + 0.7 * t))

    lines = [("Multimedia authoring", 3, 4, 26, 0.95), ("by Brenlo", 3, 4, 56, 0.75)]
    for text, s, dx, dy, light in lines:
        for x, y in text_pixels(text, tx + scaled(dx, percent), ty + th + scaled(dy, percent), scaled(s, percent)):
            put(x, y, shade("ink", light))

    cd = "CD-ROM"
    cd_scale = scaled(2, percent)
    cw, _ = text_size(cd, cd_scale)
    for x, y in text_pixels(cd, w - scaled(24, percent) - cw, h - scaled(26, percent), cd_scale):
        put(x, y, shade("ink", 0.6))

    for label, rect in (("INSTALL", INSTALL_RECT), ("QUIT", QUIT_RECT)):
        draw_plate(put, label, tuple(scaled(v, percent) for v in rect), percent)
    return px, w, h


def draw_plate(put, label, rect, percent):
    """A raised steel plate filling rect (device pixels) exactly, its label
    engraved."""
    left, top, right, bottom = rect
    height = bottom - top
    border, bevel = scaled(1, percent), scaled(4, percent)
    for y in range(top, bottom):
        for x in range(left, right):
            t = 0.85 - 0.45 * (y - top) / (height - 1)
            near_light = min(x - left, y - top)
            near_dark = min(right - 1 - x, bottom - 1 - y)
            edge = min(near_light, near_dark)
            if edge < border:
                index = shade("ink", 0.0)
            elif edge < bevel:
                index = shade("steel", 1.0 if near_light <= near_dark else 0.1)
            else:
                index = shade("steel", t)
            put(x, y, index)
    s, bold, lift = scaled(2, percent), scaled(1, percent), scaled(1, percent)
    lw, lh = text_size(label, s, bold)
    lx = left + (right - left - lw) // 2
    ly = top + (height - lh) // 2
    for x, y in text_pixels(label, lx + lift, ly + lift, s, bold):
        put(x, y, shade("steel", 1.0))
    for x, y in text_pixels(label, lx, ly, s, bold):
        put(x, y, shade("sky", 0.1))


def icon_image(size):
    """32-bit BGRA rows, bottom-up, and the AND mask: a gold Q on a round
    night-blue disc."""
    r = size / 2.0
    scale = max(1, size // 10)
    gw, gh = text_size("Q", scale, 1)
    gx, gy = (size - gw) // 2, (size - gh) // 2
    q = text_pixels("Q", gx, gy, scale, 1)
    colours = []
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - r, y + 0.5 - r)
            if d > r - 0.5:
                colours.append(None)
            elif (x, y) in q:
                colours.append(PALETTE[shade("gold", 0.9 - 0.5 * y / size)])
            elif d > r - 1.5 - size / 16:
                colours.append(PALETTE[shade("disc", 0.8)])
            else:
                colours.append(PALETTE[shade("sky", 0.2 + 0.5 * y / size)])
    xor = bytearray()
    and_mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    row_bytes = (size + 7) // 8
    for y in range(size - 1, -1, -1):
        bits = 0
        for x in range(size):
            c = colours[y * size + x]
            if c is None:
                xor += b"\0\0\0\0"
                bits |= 1 << (row_bytes * 8 - 1 - x)
            else:
                xor += bytes((c[2], c[1], c[0], 255))
        row = bits.to_bytes(row_bytes, "big")
        and_mask += row + b"\0" * (mask_stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(and_mask)


def ico(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def probe_cursor():
    """A 32 x 32 monochrome arrow-head with its hot spot at (7, 3), so that a
    test can tell it from every system cursor."""
    size, hot = 32, (7, 3)
    black = set()
    for y in range(3, 23):
        for x in range(7, 7 + (y - 3) // 2 + 1):
            black.add((x, y))
    xor = bytearray()
    and_mask = bytearray()
    for y in range(size - 1, -1, -1):
        xbits = 0
        abits = 0
        for x in range(size):
            if (x, y) not in black:
                abits |= 1 << (size - 1 - x)
        xor += xbits.to_bytes(4, "big")
        and_mask += abits.to_bytes(4, "big")
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(xor) + len(and_mask), 0, 0, 2, 0)
    data = info + palette + bytes(xor) + bytes(and_mask)
    head = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hot[0], hot[1], len(data), 6 + 16)
    return head + entry + data


def picture_name(percent):
    return "autorun/resources/autorun.bmp" if percent == 100 else "autorun/resources/autorun-%d.bmp" % percent


def outputs():
    files = {}
    for percent in SCALES:
        px, w, h = draw_picture(percent)
        # Run-length encoded above 100 %, where the 100 % file is as it was.
        files[picture_name(percent)] = bmp8_file(px, w, h, PALETTE, rle=percent != 100)
    files["autorun/resources/autorun.ico"] = ico(list(ICON_SIZES))
    files["autorun/tests/probe.cur"] = probe_cursor()
    return files


def main():
    check = "--check" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--check"]
    root = args[0] if args else "."
    stale = []
    for name, data in outputs().items():
        path = os.path.join(root, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for name in stale:
        print("not what the generator draws: " + name, file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
