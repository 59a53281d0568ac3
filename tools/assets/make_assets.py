#!/usr/bin/env python3
"""Draws the setup kit's pictures and icons from code.

    python3 tools/assets/make_assets.py [--check] [--jobs=N] [REPO_ROOT]

writes, under REPO_ROOT (default: two folders above this file):

    setup/resources/banner.bmp       347 x 91, 8-bit palette  (bitmap 116)
    setup/resources/side.bmp         265 x 614, 8-bit palette (bitmap 117)
    setup/resources/setup.ico        icon group 100
    setup/resources/uninstall.ico    icon group 101
    setup/resources/type-*.ico       icon groups 130 to 134
    setup/resources/splash.bmp       306 x 230, 24-bit        (bitmap 118)
    setup/resources/strip.bmp        60 x 206, 8-bit palette  (bitmap 200)
    setup/resources/animation.avi    48 x 48, 16 frames, uncompressed 8-bit,
                                     one video stream, no audio (AVI 120)

and each picture again at 125, 150, 175 and 200 % (banner-125.bmp ...
animation-200.avi, resource ids 1000, 2000, 3000 and 4000 above the 100 %
one's), drawn at that size from the same description; the 8-bit ones are
run-length encoded (BI_RLE8) above 100 %, which keeps their 1.7 MB in
Setup.exe to 0.5 MB (the 100 % files stay as they were). Every icon holds
16, 20, 24, 32, 40, 48 and 64 pixels square, each drawn at its size.
--jobs=N draws the files in N processes (default: one a processor).

Standard library only, and deterministic: no clock, no unseeded randomness,
no dict-order dependence, so the same script and the same Python give the
same bytes on every run, and the committed files can be
checked by running it again and comparing: --check writes nothing and
fails when a committed file differs from what the script draws.

Setup draws the two pictures over its blue background with a bitwise OR:
black stays transparent, white stays white, and any other colour gains the
background's blue. The pictures are therefore drawn on pure black, in light
and bluish tones that survive the OR.
"""

import collections
import itertools
import math
import multiprocessing
import operator
import os
import struct
import sys

# The scales every picture is drawn at, in percent of 96 dpi. Each is drawn
# afresh at its size from the same description; a picture at scale p is its
# 96-dpi size times p / 100, rounded half up (as MulDiv rounds, so that a
# window laid out by MulDiv meets its picture's edge exactly).
SCALES = (100, 125, 150, 175, 200)


def scaled_size(n, percent):
    return (n * percent + 50) // 100


def scaled_name(name, percent):
    """banner.bmp at 100 %, banner-125.bmp at 125 %, ..."""
    if percent == 100:
        return name
    stem, dot, ext = name.rpartition(".")
    return "%s-%d.%s" % (stem, percent, ext)


# Canvas: float RGB in 0..1, composited by coverage.
#
# A drawing is described in the coordinates of its 96-dpi size; the canvas
# and its masks map them to device pixels by their scale. Shapes (strokes,
# discs, rings, polygons, text) take the description's coordinates and
# lengths. Drawings that compute each pixel walk device pixels and read the
# description's coordinate of a pixel from at(): at 100 % it is the pixel's
# own index, so the 100 % pictures are exactly what they were before scales.


class Canvas:
    def __init__(self, width, height, colour=(0.0, 0.0, 0.0), percent=100):
        self.scale = percent / 100.0
        self.width = scaled_size(width, percent)
        self.height = scaled_size(height, percent)
        self.pixels = [list(colour) for _ in range(self.width * self.height)]

    def mask(self):
        return Mask(self.width, self.height, self.scale)

    def at(self, device):
        """The description's coordinate of a device pixel (its left or top
        edge, as a pixel index reads at 100 %)."""
        return (device + 0.5) / self.scale - 0.5

    def cell(self, device):
        """The description's pixel that a device pixel's centre falls in."""
        return int(math.floor((device + 0.5) / self.scale))

    def span(self, start, end):
        """The device pixels whose centres lie in [start, end) of the
        description."""
        s = self.scale
        return range(max(0, int(math.ceil(start * s - 0.5))), int(math.ceil(end * s - 0.5)))

    def dot(self, x, y, colour, amount):
        """Lights the description's pixel (x, y) by amount, spread over the
        device pixels it covers by area."""
        s = self.scale
        for dy in range(int(math.floor(y * s)), int(math.ceil((y + 1) * s))):
            cover_y = min(dy + 1, (y + 1) * s) - max(dy, y * s)
            for dx in range(int(math.floor(x * s)), int(math.ceil((x + 1) * s))):
                cover_x = min(dx + 1, (x + 1) * s) - max(dx, x * s)
                self.add(dx, dy, colour, amount * cover_x * cover_y)

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        alpha = min(alpha, 1.0)
        p = self.pixels[y * self.width + x]
        for i in range(3):
            p[i] = p[i] * (1.0 - alpha) + colour[i] * alpha

    def add(self, x, y, colour, amount):
        if amount <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        p = self.pixels[y * self.width + x]
        for i in range(3):
            p[i] = min(1.0, p[i] + colour[i] * amount)

    def get(self, x, y):
        return self.pixels[y * self.width + x]


class Mask:
    """Coverage in 0..1, drawn into and then used to paint or glow."""

    def __init__(self, width, height, scale=1.0):
        self.width = width
        self.height = height
        self.scale = scale
        self.values = [0.0] * (width * height)

    def put(self, x, y, value):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = y * self.width + x
            if value > self.values[i]:
                self.values[i] = min(1.0, value)

    def rows(self):
        """The rows that hold any coverage."""
        w = self.width
        return [y for y in range(self.height) if any(self.values[y * w:(y + 1) * w])]

    def blurred(self, radius):
        """Box blur run three times, close to a Gaussian of that radius (in
        the description's pixels)."""
        w, h = self.width, self.height
        radius = max(1, int(radius * self.scale + 0.5))
        values = self.values[:]
        for _ in range(3):
            values = _box_pass(values, w, h, radius, horizontal=True)
            values = _box_pass(values, w, h, radius, horizontal=False)
        out = Mask(w, h, self.scale)
        out.values = values
        return out


def _box_pass(values, w, h, r, horizontal):
    out = [0.0] * (w * h)
    size = 2 * r + 1
    lines, length = (h, w) if horizontal else (w, h)
    for line in range(lines):
        line_slice = slice(line * w, (line + 1) * w) if horizontal else slice(line, None, w)
        src = values[line_slice]
        # Most lines of a mask are empty, and stay so.
        if not any(src):
            continue
        # A running sum over the window: after each output it gains the
        # value entering and loses the one leaving (0.0 past the ends, which
        # leaves the sum as it is). accumulate runs the same additions in the
        # same order as a loop would, so the sums are bit for bit the same.
        entering = src[r + 1:] + [0.0] * min(r + 1, length)
        leaving = [0.0] * min(r, length) + list(map(operator.neg, src[:max(0, length - r)]))
        steps = [sum(src[0:min(r + 1, length)])] * (2 * length + 1)
        steps[1::2] = entering
        steps[2::2] = leaving
        sums = list(itertools.accumulate(steps))[0:2 * length:2]
        out[line_slice] = list(map(operator.truediv, sums, itertools.repeat(size)))
    return out


# Shapes, drawn as anti-aliased coverage into a Mask.


def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def stroke(mask, points, thickness):
    """A polyline with round ends and joins."""
    s = mask.scale
    points = [(x * s, y * s) for x, y in points]
    half = thickness * s / 2.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        x0 = int(math.floor(min(ax, bx) - half - 1))
        x1 = int(math.ceil(max(ax, bx) + half + 1))
        y0 = int(math.floor(min(ay, by) - half - 1))
        y1 = int(math.ceil(max(ay, by) + half + 1))
        for y in range(max(0, y0), min(mask.height, y1 + 1)):
            for x in range(max(0, x0), min(mask.width, x1 + 1)):
                d = _segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by)
                mask.put(x, y, half - d + 0.5)


def disc(mask, cx, cy, radius):
    s = mask.scale
    cx, cy, radius = cx * s, cy * s, radius * s
    for y in range(max(0, int(cy - radius - 1)), min(mask.height, int(cy + radius + 2))):
        for x in range(max(0, int(cx - radius - 1)), min(mask.width, int(cx + radius + 2))):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            mask.put(x, y, radius - d + 0.5)


def ring(mask, cx, cy, radius, thickness):
    s = mask.scale
    cx, cy, radius = cx * s, cy * s, radius * s
    half = thickness * s / 2.0
    outer = radius + half
    for y in range(max(0, int(cy - outer - 1)), min(mask.height, int(cy + outer + 2))):
        for x in range(max(0, int(cx - outer - 1)), min(mask.width, int(cx + outer + 2))):
            d = abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius)
            mask.put(x, y, half - d + 0.5)


def rounded_rect(mask, x0, y0, x1, y1, radius):
    s = mask.scale
    x0, y0, x1, y1, radius = x0 * s, y0 * s, x1 * s, y1 * s, radius * s
    for y in range(max(0, int(y0) - 1), min(mask.height, int(y1) + 2)):
        for x in range(max(0, int(x0) - 1), min(mask.width, int(x1) + 2)):
            px, py = x + 0.5, y + 0.5
            qx = max(x0 + radius - px, 0.0, px - (x1 - radius))
            qy = max(y0 + radius - py, 0.0, py - (y1 - radius))
            d = math.hypot(qx, qy) - radius
            inside = min(px - x0, x1 - px, py - y0, y1 - py)
            if qx == 0.0 or qy == 0.0:
                mask.put(x, y, min(inside + 0.5, 1.0))
            else:
                mask.put(x, y, 0.5 - d)


def polygon(mask, points):
    """Filled polygon, 4 x 4 samples a pixel."""
    s = mask.scale
    points = [(x * s, y * s) for x, y in points]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    edges = list(zip(points, points[1:] + points[:1]))
    for y in range(max(0, int(min(ys))), min(mask.height, int(max(ys)) + 1)):
        # A sample is inside when an odd number of edges cross its row to
        # its right; the crossings of each sample row are found once.
        sample_rows = []
        for sy in range(4):
            py = y + (sy + 0.5) / 4
            sample_rows.append([ax + (py - ay) * (bx - ax) / (by - ay)
                                for (ax, ay), (bx, by) in edges if (ay > py) != (by > py)])
        for x in range(max(0, int(min(xs))), min(mask.width, int(max(xs)) + 1)):
            hits = 0
            for crossings in sample_rows:
                for sx in range(4):
                    px = x + (sx + 0.5) / 4
                    if sum(1 for c in crossings if px < c) % 2:
                        hits += 1
            mask.put(x, y, hits / 16.0)


def paint(canvas, mask, colour_at, strength=1.0):
    """Blends colour_at(x, y) into canvas through mask; colour_at takes the
    description's coordinates."""
    w, values, pixels = mask.width, mask.values, canvas.pixels
    for y in mask.rows():
        for x in range(w):
            a = values[y * w + x]
            if a > 0.0:
                colour = colour_at(canvas.at(x), canvas.at(y)) if callable(colour_at) else colour_at
                # Canvas.blend, inline.
                alpha = min(a * strength, 1.0)
                if alpha > 0.0:
                    p = pixels[y * w + x]
                    p[0] = p[0] * (1.0 - alpha) + colour[0] * alpha
                    p[1] = p[1] * (1.0 - alpha) + colour[1] * alpha
                    p[2] = p[2] * (1.0 - alpha) + colour[2] * alpha


def glow(canvas, mask, colour, strength):
    w, values, pixels = mask.width, mask.values, canvas.pixels
    r, g, b = colour
    for y in mask.rows():
        for x in range(w):
            a = values[y * w + x]
            if a > 0.002:
                # Canvas.add, inline.
                amount = a * strength
                if amount > 0.0:
                    p = pixels[y * w + x]
                    p[0] = min(1.0, p[0] + r * amount)
                    p[1] = min(1.0, p[1] + g * amount)
                    p[2] = min(1.0, p[2] + b * amount)


# A stroke font of our own. Glyphs sit on a grid 10 units high (0 = cap
# line, 10 = baseline, lower case from 4); each is (advance, [polylines]).


def _arc(cx, cy, rx, ry, a0, a1, steps=None):
    if steps is None:
        steps = max(6, int(abs(a1 - a0) / 10))
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


GLYPHS = {
    "A": (6, [[(0, 10), (3, 0), (6, 10)], [(1.1, 6.5), (4.9, 6.5)]]),
    "B": (5.8, [[(0, 5), (0, 0), (3.2, 0)] + _arc(3.2, 2.5, 2.2, 2.5, 90, -90) + [(0, 5)],
                [(0, 5), (0, 10), (3.4, 10)] + _arc(3.4, 7.5, 2.4, 2.5, -90, 90) + [(0, 5)]]),
    "D": (6, [[(0, 0), (0, 10), (2.5, 10)] + _arc(2.5, 5, 3.5, 5, -90, 90) + [(0, 0)]]),
    "E": (5, [[(5, 0), (0, 0), (0, 10), (5, 10)], [(0, 5), (4, 5)]]),
    "G": (6, [_arc(3, 5, 3, 5, 45, 360) + [(3.4, 5)]]),
    "H": (6, [[(0, 0), (0, 10)], [(6, 0), (6, 10)], [(0, 5), (6, 5)]]),
    "I": (0, [[(0, 0), (0, 10)]]),
    "L": (5, [[(0, 0), (0, 10), (5, 10)]]),
    "M": (7, [[(0, 10), (0, 0), (3.5, 7), (7, 0), (7, 10)]]),
    "N": (6, [[(0, 10), (0, 0), (6, 10), (6, 0)]]),
    "O": (6, [_arc(3, 5, 3, 5, 0, 360, 48)]),
    "P": (5.8, [[(0, 10), (0, 0), (3.3, 0)] + _arc(3.3, 2.75, 2.5, 2.75, 90, -90) + [(0, 5.5)]]),
    "Q": (6.4, [_arc(3, 5, 3, 5, 0, 360, 48), [(3.9, 7.2), (6.4, 10.4)]]),
    "R": (6, [[(0, 10), (0, 0), (3.3, 0)] + _arc(3.3, 2.6, 2.5, 2.6, 90, -90) + [(0, 5.2)], [(3, 5.2), (6, 10)]]),
    "S": (5.6, [_arc(2.8, 2.5, 2.8, 2.5, 25, 270) + _arc(2.8, 7.5, 2.8, 2.5, 90, -155)]),
    "T": (6, [[(0, 0), (6, 0)], [(3, 0), (3, 10)]]),
    "U": (6, [[(0, 0), (0, 6.5)] + _arc(3, 6.5, 3, 3.5, 180, 360) + [(6, 0)]]),
    "V": (6, [[(0, 0), (3, 10), (6, 0)]]),
    "X": (6, [[(0, 0), (6, 10)], [(6, 0), (0, 10)]]),
    "Z": (5.6, [[(0, 0), (5.6, 0), (0, 10), (5.6, 10)]]),
    "3": (5.4, [_arc(2.6, 2.5, 2.6, 2.5, 160, -90) + _arc(2.6, 7.5, 2.8, 2.5, 90, -160)]),
    "e": (5.4, [[(0.1, 7), (5.4, 7)] + _arc(2.7, 7, 2.7, 3, 0, 315)]),
    "o": (5.4, [_arc(2.7, 7, 2.7, 3, 0, 360, 40)]),
    "r": (3.8, [[(0, 4), (0, 10)], _arc(3, 7.2, 3, 3.2, 172, 68)]),
    "u": (5, [[(0, 4), (0, 7.3)] + _arc(2.5, 7.3, 2.5, 2.7, 180, 360) + [(5, 4)], [(5, 4), (5, 10)]]),
    "v": (5, [[(0, 4), (2.5, 10), (5, 4)]]),
    "x": (5, [[(0, 4), (5, 10)], [(5, 4), (0, 10)]]),
    " ": (3, []),
}


def text_width(text, scale, spacing):
    units = sum(GLYPHS[c][0] for c in text) + spacing * (len(text) - 1)
    return units * scale


def draw_text(mask, text, x, y, scale, thickness, spacing=2.0, slant=0.0):
    """Text with its cap line at y; returns the x after the last glyph."""
    pen = 0.0
    for c in text:
        advance, lines = GLYPHS[c]
        for line in lines:
            pts = [(x + (pen + gx + (10 - gy) * slant) * scale, y + gy * scale) for gx, gy in line]
            if len(pts) == 1:
                pts.append(pts[0])
            stroke(mask, pts, thickness)
        pen += advance + spacing
    return x + (pen - spacing) * scale


# Deterministic pseudo-random numbers (a 32-bit LCG).


class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


# File writers.


def _to_bytes(colour):
    r, g, b = round(colour[0] * 255), round(colour[1] * 255), round(colour[2] * 255)
    return (min(255, max(0, r)), min(255, max(0, g)), min(255, max(0, b)))


def _all_to_bytes(pixels):
    """_to_bytes of every pixel, in bulk."""
    channels = [0 if v < 0 else 255 if v > 255 else v
                for v in map(round, map(float.__mul__, itertools.chain.from_iterable(pixels), itertools.repeat(255.0)))]
    it = iter(channels)
    return list(zip(it, it, it))


def quantise(canvas):
    """Palette of at most 256 colours: black first, then the most used
    colours at 5 bits a channel; every pixel maps to its nearest entry."""
    pixels = _all_to_bytes(canvas.pixels)
    counts = collections.Counter((r >> 3, g >> 3, b >> 3) for r, g, b in pixels if r or g or b)
    ranked = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:255]
    palette = [(0, 0, 0)] + [tuple((v << 3) | (v >> 2) for v in key) for key, _ in ranked]
    while len(palette) < 256:
        palette.append((0, 0, 0))
    # Each colour at 6 bits a channel maps to the entry nearest the first
    # pixel of that colour; the colours are visited in the order of their
    # first pixel, and every pixel then looks its colour up.
    cache = {}
    entry = {}
    for rgb in dict.fromkeys(pixels):
        if rgb == (0, 0, 0):
            entry[rgb] = 0
            continue
        key = (rgb[0] >> 2, rgb[1] >> 2, rgb[2] >> 2)
        index = cache.get(key)
        if index is None:
            best, index = None, 0
            for i, (pr, pg, pb) in enumerate(palette):
                if i > 0 and i > len(ranked):
                    break
                d = (pr - rgb[0]) ** 2 * 3 + (pg - rgb[1]) ** 2 * 4 + (pb - rgb[2]) ** 2 * 2
                if best is None or d < best:
                    best, index = d, i
            cache[key] = index
        entry[rgb] = index
    return palette, list(map(entry.__getitem__, pixels))


def bmp8(canvas, rle=False):
    palette, indexes = quantise(canvas)
    return bmp8_file(indexes, canvas.width, canvas.height, palette, rle)


def bmp8_file(indexes, w, h, palette, rle=False):
    """An 8-bit bitmap file of w x h palette indexes (rows top-down),
    uncompressed or, with rle, run-length encoded (BI_RLE8)."""
    lines = [bytes(indexes[y * w:(y + 1) * w]) for y in range(h - 1, -1, -1)]
    if rle:
        rows = rle8(lines)
    else:
        stride = (w + 3) & ~3
        rows = b"".join(line + b"\0" * (stride - w) for line in lines)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1 if rle else 0, len(rows), 2835, 2835, 256, 0)
    return header + info + pal + bytes(rows)


def rle8(lines):
    """BI_RLE8 data of the lines (bottom-up, as stored): runs of two or more
    equal indexes as (count, index), other stretches of three or more as
    (0, count, indexes...) padded to a word, each line ended by (0, 0) and
    the bitmap by (0, 1)."""
    out = bytearray()
    for line in lines:
        w = len(line)
        i = 0
        while i < w:
            j = i + 1
            while j < w and j - i < 255 and line[j] == line[i]:
                j += 1
            if j - i >= 2:
                out += bytes((j - i, line[i]))
                i = j
                continue
            # A literal stretch, up to the next run of three.
            k = i + 1
            while k < w and k - i < 255 and not (k + 2 < w and line[k] == line[k + 1] == line[k + 2]):
                k += 1
            if k - i < 3:
                for x in range(i, k):
                    out += bytes((1, line[x]))
            else:
                out += bytes((0, k - i)) + line[i:k] + (b"\0" if (k - i) % 2 else b"")
            i = k
        out += b"\0\0"
    out += b"\0\1"
    return bytes(out)


def bmp24(canvas):
    w, h = canvas.width, canvas.height
    stride = (w * 3 + 3) & ~3
    pixels = _all_to_bytes(canvas.pixels)
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytes(c for r, g, b in pixels[y * w:(y + 1) * w] for c in (b, g, r))
        rows += row + b"\0" * (stride - len(row))
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + bytes(rows)


def _chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def _list(kind, data):
    return _chunk(b"LIST", kind + data)


def avi8(frames, fps):
    """An uncompressed 8-bit AVI: one video stream ("DIB "), no audio, one
    palette shared by all frames, every frame a key frame, with an index.
    This is the plain form that the common animation control plays."""
    w, h = frames[0].width, frames[0].height
    # One palette for the whole clip: quantise the frames side by side.
    sheet = Canvas(w, h * len(frames))
    for i, frame in enumerate(frames):
        sheet.pixels[i * w * h:(i + 1) * w * h] = frame.pixels
    palette, indexes = quantise(sheet)
    stride = (w + 3) & ~3
    images = []
    for i in range(len(frames)):
        data = bytearray()
        for y in range(h - 1, -1, -1):
            start = (i * h + y) * w
            data += bytes(indexes[start:start + w]) + b"\0" * (stride - w)
        images.append(bytes(data))
    frame_size = stride * h

    avih = struct.pack("<IIIIIIIIII4I", 1000000 // fps, frame_size * fps, 0, 0x10, len(frames), 0, 1,
                       frame_size, w, h, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0, len(frames),
                       frame_size, 0xFFFFFFFF, 0, 0, 0, w, h)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, frame_size, 0, 0, 256, 0) + pal
    hdrl = _list(b"hdrl", _chunk(b"avih", avih) + _list(b"strl", _chunk(b"strh", strh) + _chunk(b"strf", strf)))

    movi_body = bytearray()
    index = bytearray()
    for image in images:
        # Offsets count from the "movi" list type, as the index expects.
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi_body), len(image))
        movi_body += _chunk(b"00db", image)
    movi = _list(b"movi", bytes(movi_body))
    body = b"AVI " + hdrl + movi + _chunk(b"idx1", bytes(index))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ico(images):
    """images: list of (size, rgba rows top-down as lists of (r,g,b,a) 0..255)."""
    entries = bytearray()
    blobs = bytearray()
    offset = 6 + 16 * len(images)
    for size, rgba in images:
        xor = bytearray()
        for y in range(size - 1, -1, -1):
            for r, g, b, a in rgba[y]:
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        andmask = bytearray()
        for y in range(size - 1, -1, -1):
            row = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(rgba[y]):
                if a < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            andmask += row
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
        blob = info + xor + andmask
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return struct.pack("<HHH", 0, 1, len(images)) + bytes(entries) + bytes(blobs)


# Colour helpers.


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, t):
    """stops: [(position, colour)] ascending; t clamped to the ends."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


WHITE = (1.0, 1.0, 1.0)
ICE = (0.80, 0.92, 1.0)
CYAN = (0.30, 0.85, 1.0)
STEEL = (0.42, 0.58, 0.86)
GOLD = (1.0, 0.82, 0.35)

CHROME = [(0.0, WHITE), (0.42, ICE), (0.52, STEEL), (0.62, (0.62, 0.78, 1.0)), (1.0, WHITE)]


# Bitmap 116: the title banner.


def banner(percent=100):
    w, h = 347, 91
    canvas = Canvas(w, h, percent=percent)

    scale, thickness = 4.9, 6.2
    title = "Quorvex"
    title_mask = canvas.mask()
    x0, top = 22.0, 12.0
    end = draw_text(title_mask, title, x0, top, scale, thickness, spacing=1.9, slant=0.16)
    glow(canvas, title_mask.blurred(4), CYAN, 0.9)
    paint(canvas, title_mask, lambda x, y: ramp(CHROME, (y - top) / (10 * scale)))

    # A highlight along the top of the letters.
    shine = canvas.mask()
    draw_text(shine, title, x0 + 0.6, top - 0.8, scale, 1.6, spacing=1.9, slant=0.16)
    for i, v in enumerate(shine.values):
        if v > 0 and title_mask.values[i] > 0.9:
            canvas.add(i % canvas.width, i // canvas.width, WHITE, v * 0.35)

    # The swoosh under the title, thinning towards both ends.
    swoosh = canvas.mask()
    for i in range(60):
        t0, t1 = i / 60.0, (i + 1) / 60.0
        def at(t):
            return (16 + t * (end + 26 - 16), 72 - 7 * math.sin(t * math.pi) + 3 * t)
        stroke(swoosh, [at(t0), at(t1)], 0.6 + 2.4 * math.sin(t0 * math.pi))
    glow(canvas, swoosh.blurred(2), CYAN, 0.6)
    paint(canvas, swoosh, lambda x, y: mix(CYAN, WHITE, x / w))

    tag = canvas.mask()
    tag_scale = 0.85
    tag_text = "MULTIMEDIA AUTHORING"
    tag_x = w - 14 - text_width(tag_text, tag_scale, 1.6)
    draw_text(tag, tag_text, tag_x, 77, tag_scale, 1.15, spacing=1.6)
    paint(canvas, tag, (0.78, 0.84, 0.95))

    # A spark where the swoosh ends.
    spark = canvas.mask()
    disc(spark, end + 24, 71, 2.2)
    glow(canvas, spark.blurred(3), WHITE, 2.5)
    paint(canvas, spark, WHITE)
    return canvas


# Bitmap 117: the tall picture down the left edge.


def side_picture(percent=100):
    w, h = 265, 614
    canvas = Canvas(w, h, percent=percent)
    s = canvas.scale
    rnd = Lcg(1999)

    # Stars, thinning out towards the bottom.
    for _ in range(260):
        x, y = int(rnd.next() * w), int(rnd.next() * h)
        b = 0.25 + 0.75 * rnd.next() ** 3
        if rnd.next() < 1.0 - y / (1.4 * h):
            canvas.dot(x, y, mix(ICE, WHITE, rnd.next()), b)

    # The emblem: a lens of rings with a glowing core.
    cx, cy = 132.0, 150.0
    rings = canvas.mask()
    ring(rings, cx, cy, 92, 5.0)
    ring(rings, cx, cy, 78, 1.4)
    ring(rings, cx, cy, 104, 1.0)
    stroke(rings, [(cx + 48, cy + 48), (cx + 96, cy + 102)], 9.0)
    glow(canvas, rings.blurred(6), CYAN, 0.85)
    paint(canvas, rings, lambda x, y: ramp(CHROME, (y - (cy - 104)) / 216.0))

    core = canvas.mask()
    disc(core, cx, cy, 60)
    for y in range(int((cy - 62) * s), int((cy + 62) * s)):
        for x in range(int((cx - 62) * s), int((cx + 62) * s)):
            a = core.values[y * canvas.width + x]
            if a <= 0:
                continue
            # A sphere lit from the upper left.
            dx, dy = (canvas.at(x) + 0.5 - cx) / 60.0, (canvas.at(y) + 0.5 - cy) / 60.0
            z = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
            light = max(0.0, (-dx * 0.5 - dy * 0.6 + z * 0.62))
            colour = ramp([(0.0, (0.02, 0.10, 0.35)), (0.55, (0.15, 0.45, 0.95)), (0.85, ICE), (1.0, WHITE)], light)
            canvas.blend(x, y, colour, a)

    # A play mark on the sphere: this is a multimedia product.
    play = canvas.mask()
    polygon(play, [(cx - 16, cy - 26), (cx - 16, cy + 26), (cx + 28, cy)])
    glow(canvas, play.blurred(3), WHITE, 0.5)
    paint(canvas, play, WHITE, 0.92)

    # Rays from the emblem, fading out.
    rays = canvas.mask()
    for i in range(9):
        a = math.radians(200 + i * 17)
        length = 130 + 40 * rnd.next()
        stroke(rays, [(cx + 108 * math.cos(a), cy - 108 * math.sin(a)),
                      (cx + length * 1.6 * math.cos(a), cy - length * 1.6 * math.sin(a))], 1.2)
    for i, v in enumerate(rays.values):
        if v > 0:
            x, y = i % canvas.width, i // canvas.width
            canvas.add(x, y, ICE, v * max(0.0, 1.0 - abs(canvas.at(y) - cy) / 300.0) * 0.7)

    # A film strip curving down the picture.
    strip_top, strip_bottom = 300, 600

    def strip_centre(y):
        return 70 + 70 * math.sin((y - strip_top) / (strip_bottom - strip_top) * 2.4 + 0.3)

    for yd in canvas.span(strip_top, strip_bottom):
        y = canvas.at(yd)
        centre = strip_centre(y)
        # The film's edges are smoothed over one device pixel.
        for xd in range(int((centre - 37.5) * s), int((centre + 37.5) * s) + 1):
            d = abs(xd + 0.5 - centre * s)
            edge = min(1.0, 36.5 * s - d)
            fade = min(1.0, (y - strip_top) / 20.0, (strip_bottom - y) / 30.0)
            canvas.blend(xd, yd, (0.26, 0.28, 0.36), max(0.0, edge) * fade)
        if (canvas.cell(yd) - strip_top) % 12 < 6:
            for side in (-1, 1):
                hole = int(centre + side * 31)
                for xd in canvas.span(hole - 2, hole + 3):
                    canvas.blend(xd, yd, (0.0, 0.0, 0.0), 0.95)
    frames = [y for y in range(strip_top, strip_bottom) if (y - strip_top) % 62 == 8]
    for index, y0 in enumerate(frames):
        # Sheared row by row to follow the strip's curve.
        landscape(canvas, index, y0, 46, strip_centre, (24, 25), (30, 6, 7.0, 1.7), 16.0, (10, 5, 18, 2, 7))

    # The maker's name at the foot.
    maker = canvas.mask()
    draw_text(maker, "BRENLO", 92, 594, 1.1, 1.4, spacing=2.2)
    paint(canvas, maker, (0.7, 0.76, 0.9))
    return canvas


def landscape(canvas, index, y0, height, centre_at, half_width, hill, hill_depth, sun):
    """One film frame's small landscape (sky, sun, hills), index-th of its
    film, its rows from y0 over height. centre_at(y) is the frame's centre
    on row y, half_width the frame's extent left and right of it. hill is
    (the hills' height below the frame's top, their swing, period and phase
    step a frame), hill_depth how far down they darken; sun is (its offset
    right of the centre and its step left a frame, its depth below the top
    and its step up a frame, its radius)."""
    s = canvas.scale
    left, right = half_width
    base, swing, period, phase = hill
    sun_dx, sun_step_x, sun_dy, sun_step_y, sun_radius = sun
    for yd in canvas.span(y0, y0 + height):
        y = canvas.at(yd)
        t = (y - y0) / float(height)
        centre = centre_at(y)
        for xd in canvas.span(int(centre - left), int(centre + right)):
            x = canvas.at(xd)
            sky = ramp([(0.0, (0.35, 0.55, 1.0)), (0.7, (0.95, 0.75, 0.85)), (1.0, GOLD)], t)
            top = y0 + base + swing * math.sin((x - centre) / period + index * phase)
            if y > top:
                sky = mix((0.12, 0.30, 0.25), (0.05, 0.15, 0.12), (y - top) / hill_depth)
            sun = math.hypot(x - (centre + sun_dx - index * sun_step_x), y - (y0 + sun_dy - index * sun_step_y))
            if sun < sun_radius and y <= top:
                sky = mix(sky, (1.0, 0.95, 0.7), min(1.0, (sun_radius - sun) * s))
            canvas.blend(xd, yd, sky, 1.0)


# Icons: 16 to 64 pixels square, 32-bit with alpha, each size drawn at its size.


def draw_emblem(canvas, cx, cy, r, angle=0.0, glow_strength=0.85):
    """The product's emblem: rings around a lit sphere with a play mark and
    a handle, r the main ring's radius. angle turns the light (animation)."""
    w, h = canvas.width, canvas.height
    s = canvas.scale
    k = r / 92.0
    rings = canvas.mask()
    ring(rings, cx, cy, r, max(1.2, 5.0 * k))
    ring(rings, cx, cy, 78 * k, max(0.8, 1.4 * k))
    stroke(rings, [(cx + 48 * k, cy + 48 * k), (cx + 96 * k, cy + 102 * k)], max(1.5, 9.0 * k))
    glow(canvas, rings.blurred(max(1, int(6 * k))), CYAN, glow_strength)
    paint(canvas, rings, lambda x, y: ramp(CHROME, (y - (cy - r)) / (2.0 * r)))

    radius = 60 * k
    core = canvas.mask()
    disc(core, cx, cy, radius)
    lx, ly = -0.5 * math.cos(angle) + 0.5 * math.sin(angle), -0.6 * math.cos(angle) - 0.3 * math.sin(angle)
    for y in range(max(0, int((cy - radius - 2) * s)), min(h, int((cy + radius + 2) * s))):
        for x in range(max(0, int((cx - radius - 2) * s)), min(w, int((cx + radius + 2) * s))):
            a = core.values[y * w + x]
            if a <= 0:
                continue
            dx, dy = (canvas.at(x) + 0.5 - cx) / radius, (canvas.at(y) + 0.5 - cy) / radius
            z = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
            light = max(0.0, dx * lx + dy * ly + z * 0.62)
            colour = ramp([(0.0, (0.02, 0.10, 0.35)), (0.55, (0.15, 0.45, 0.95)), (0.85, ICE), (1.0, WHITE)], light)
            canvas.blend(x, y, colour, a)
    play = canvas.mask()
    polygon(play, [(cx - 16 * k, cy - 26 * k), (cx - 16 * k, cy + 26 * k), (cx + 28 * k, cy)])
    paint(canvas, play, WHITE, 0.92)


def splash(percent=100):
    """Bitmap 118, 306 x 230 at 100 %, 24-bit: the first page's picture."""
    w, h = 306, 230
    canvas = Canvas(w, h, percent=percent)
    s = canvas.scale
    for yd in range(canvas.height):
        t = canvas.at(yd) / h
        c = ramp([(0.0, (0.02, 0.05, 0.25)), (0.6, (0.05, 0.2, 0.6)), (1.0, (0.1, 0.45, 0.85))], t)
        for xd in range(canvas.width):
            canvas.pixels[yd * canvas.width + xd] = list(c)
    rnd = Lcg(118)
    for _ in range(90):
        x, y = int(rnd.next() * w), int(rnd.next() * h * 0.6)
        canvas.dot(x, y, WHITE, 0.3 + 0.7 * rnd.next() ** 2)
    # Hills along the foot, their top edge smoothed over one device pixel.
    for xd in range(canvas.width):
        x = canvas.at(xd)
        top = 190 + 12 * math.sin(x / 37.0) + 6 * math.sin(x / 13.0 + 1.0)
        for yd in range(int(top * s), canvas.height):
            colour = mix((0.05, 0.25, 0.3), (0.02, 0.1, 0.12), (canvas.at(yd) - top) / 40.0)
            canvas.blend(xd, yd, colour, min(1.0, yd + 1 - top * s))
    draw_emblem(canvas, 78, 96, 52)
    title = canvas.mask()
    end = draw_text(title, "Quorvex", 140, 62, 2.45, 3.4, spacing=1.9, slant=0.16)
    glow(canvas, title.blurred(3), CYAN, 0.8)
    paint(canvas, title, lambda x, y: ramp(CHROME, (y - 62) / 24.5))
    sub = canvas.mask()
    draw_text(sub, "SETUP", end - text_width("SETUP", 1.3, 2.0), 96, 1.3, 1.7, spacing=2.0)
    paint(canvas, sub, ICE)
    maker = canvas.mask()
    draw_text(maker, "BRENLO", w - 12 - text_width("BRENLO", 0.9, 2.0), h - 16, 0.9, 1.2, spacing=2.0)
    paint(canvas, maker, (0.75, 0.85, 0.9))
    return canvas


def strip(percent=100):
    """Bitmap 200, 60 x 206 at 100 %, 8-bit palette: the picture in the
    wizard frame's left strip, a film strip running down."""
    w, h = 60, 206
    canvas = Canvas(w, h, percent=percent)
    for yd in range(canvas.height):
        c = ramp([(0.0, (0.05, 0.12, 0.45)), (1.0, (0.0, 0.02, 0.12))], canvas.at(yd) / h)
        for xd in range(canvas.width):
            canvas.pixels[yd * canvas.width + xd] = list(c)
    for yd in range(canvas.height):
        for xd in canvas.span(8, 52):
            canvas.blend(xd, yd, (0.2, 0.22, 0.3), 1.0)
        if canvas.cell(yd) % 10 < 5:
            for xd in list(canvas.span(11, 15)) + list(canvas.span(45, 49)):
                canvas.blend(xd, yd, (0.0, 0.0, 0.0), 1.0)
    for index, y0 in enumerate(range(6, h - 30, 40)):
        landscape(canvas, index, y0, 32, lambda y: 30, (13, 13), (21, 4, 5.0, 1.3), 10.0, (6, 3, 10, 0, 4.5))
    return canvas


def animation_frames(count=16, size=48, percent=100):
    """AVI 120: the emblem turning its light round, on black."""
    frames = []
    for i in range(count):
        canvas = Canvas(size, size, percent=percent)
        draw_emblem(canvas, size / 2.0 - 2, size / 2.0 - 2, 17.0, angle=2 * math.pi * i / count, glow_strength=0.6)
        # The first pixel is the animation control's transparent colour.
        canvas.pixels[0] = [0.0, 0.0, 0.0]
        frames.append(canvas)
    return frames


def _rgba(canvas, alpha_mask):
    rows = []
    for y in range(canvas.height):
        row = []
        for x in range(canvas.width):
            a = alpha_mask.values[y * canvas.width + x]
            r, g, b = _to_bytes(canvas.get(x, y))
            row.append((r, g, b, max(0, min(255, int(round(a * 255))))))
        rows.append(row)
    return rows


def app_icon(size, badge):
    """A glossy blue tile with the emblem's play mark and a corner badge:
    'install' (green arrow) or 'uninstall' (red cross)."""
    s = size / 32.0
    canvas = Canvas(size, size)
    alpha = Mask(size, size)
    rounded_rect(alpha, 1 * s, 1 * s, 31 * s, 31 * s, 6 * s)
    paint(canvas, alpha, lambda x, y: ramp([(0.0, (0.45, 0.7, 1.0)), (0.5, (0.1, 0.3, 0.85)),
                                            (1.0, (0.02, 0.1, 0.45))], y / size))
    ring_mask = Mask(size, size)
    ring(ring_mask, 14 * s, 14 * s, 8.5 * s, 2.4 * s)
    stroke(ring_mask, [(19.5 * s, 19.5 * s), (24 * s, 24.5 * s)], 2.6 * s)
    paint(canvas, ring_mask, WHITE)
    play = Mask(size, size)
    polygon(play, [(11.5 * s, 10 * s), (11.5 * s, 18 * s), (18 * s, 14 * s)])
    paint(canvas, play, ICE)
    shine = Mask(size, size)
    rounded_rect(shine, 3 * s, 2.5 * s, 29 * s, 12 * s, 5 * s)
    glow(canvas, shine, WHITE, 0.18)

    mark = Mask(size, size)
    if badge == "install":
        polygon(mark, [(21 * s, 17 * s), (27 * s, 17 * s), (27 * s, 22 * s), (30.5 * s, 22 * s),
                       (24 * s, 30 * s), (17.5 * s, 22 * s), (21 * s, 22 * s)])
        colour = (0.2, 0.85, 0.3)
    else:
        stroke(mark, [(19 * s, 19 * s), (29 * s, 29 * s)], 3.6 * s)
        stroke(mark, [(29 * s, 19 * s), (19 * s, 29 * s)], 3.6 * s)
        colour = (0.95, 0.2, 0.15)
    outline = mark.blurred(max(1, int(s)))
    paint(canvas, outline, (0.0, 0.0, 0.0), 0.8)
    paint(canvas, mark, colour)
    for i, v in enumerate(outline.values):
        alpha.values[i] = max(alpha.values[i], min(1.0, v * 1.5), mark.values[i])
    return _rgba(canvas, alpha)


DOCUMENT_TYPES = [
    ("type-set.ico", "SET", (0.2, 0.55, 1.0)),
    ("type-blz.ico", "BLZ", (0.95, 0.55, 0.1)),
    ("type-m3d.ico", "M3D", (0.25, 0.75, 0.35)),
    ("type-pal.ico", "PAL", (0.8, 0.25, 0.75)),
    ("type-alz.ico", "ALZ", (0.9, 0.2, 0.2)),
]


def document_icon(size, label, colour):
    """A page with a folded corner, a coloured band and the type's name."""
    s = size / 32.0
    canvas = Canvas(size, size)
    page = Mask(size, size)
    polygon(page, [(5 * s, 1 * s), (20 * s, 1 * s), (27 * s, 8 * s), (27 * s, 31 * s), (5 * s, 31 * s)])
    edge = Mask(size, size)
    stroke(edge, [(5.5 * s, 1.5 * s), (20 * s, 1.5 * s), (26.5 * s, 8 * s), (26.5 * s, 30.5 * s),
                  (5.5 * s, 30.5 * s), (5.5 * s, 1.5 * s)], max(1.0, 1.0 * s))
    paint(canvas, page, lambda x, y: mix(WHITE, (0.86, 0.9, 0.96), y / size))
    fold = Mask(size, size)
    polygon(fold, [(20 * s, 1 * s), (20 * s, 8 * s), (27 * s, 8 * s)])
    paint(canvas, fold, (0.7, 0.75, 0.85))
    band = Mask(size, size)
    polygon(band, [(2 * s, 15 * s), (30 * s, 15 * s), (30 * s, 27 * s), (2 * s, 27 * s)])
    paint(canvas, band, lambda x, y: mix(colour, mix(colour, (0, 0, 0), 0.45), (y - 15 * s) / (12 * s)))
    paint(canvas, edge, (0.35, 0.4, 0.5))
    alpha = Mask(size, size)
    alpha.values = [max(a, b) for a, b in zip(page.values, band.values)]
    if size >= 32:
        # The type's name, where there is room for it to be read.
        text = Mask(size, size)
        scale = 0.62 * s
        x = 16 * s - text_width(label, scale, 1.8) / 2
        draw_text(text, label, x, 17.8 * s, scale, 1.25 * s, spacing=1.8)
        paint(canvas, text, WHITE)
    else:
        # Two lines of "text" instead, laid out on a 16-pixel grid.
        g = size / 16.0
        lines = Mask(size, size)
        for y in (4, 6.5):
            stroke(lines, [(3.5 * g, y * g), (9 * g, y * g)], 0.8 * g)
        paint(canvas, lines, (0.55, 0.6, 0.7))
    return _rgba(canvas, alpha)




def outputs():
    """(folder under the root, file name, scale, function drawing its bytes)
    of every generated file."""
    res = os.path.join("setup", "resources")
    return [(res, name, percent, draw) for name, percent, draw in setup_outputs()]


def _draw(index):
    return outputs()[index][3]()


def draw_all(jobs):
    """(folder, name, bytes) of every file, drawn by jobs processes. Each
    file is drawn whole by one process from the same description, so the
    bytes do not depend on how many there are."""
    files = outputs()
    if jobs <= 1:
        drawn = [draw() for _, _, _, draw in files]
    else:
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            # The largest scales first, so that no process is left alone
            # with a large picture at the end.
            order = sorted(range(len(files)), key=lambda i: -files[i][2])
            results = dict(zip(order, pool.map(_draw, order, chunksize=1)))
        drawn = [results[i] for i in range(len(files))]
    return [(folder, name, data) for (folder, name, _, _), data in zip(files, drawn)]


# The icon sizes Windows asks for between 100 and 200 %: small icons at
# 16 to 32, large ones at 32 to 64 (28 and 56 it makes from their
# neighbours).
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64)


def setup_outputs():
    """(file name, scale, function drawing its bytes); the pictures once a
    scale, the icons (every size in one file) once."""
    for percent in SCALES:
        yield scaled_name("banner.bmp", percent), percent, lambda p=percent: bmp8(banner(p), rle=p != 100)
        yield scaled_name("side.bmp", percent), percent, lambda p=percent: bmp8(side_picture(p), rle=p != 100)
    yield "setup.ico", 100, lambda: ico([(n, app_icon(n, "install")) for n in ICON_SIZES])
    yield "uninstall.ico", 100, lambda: ico([(n, app_icon(n, "uninstall")) for n in ICON_SIZES])
    for name, label, colour in DOCUMENT_TYPES:
        yield name, 100, lambda l=label, c=colour: ico([(n, document_icon(n, l, c)) for n in ICON_SIZES])
    for percent in SCALES:
        yield scaled_name("splash.bmp", percent), percent, lambda p=percent: bmp24(splash(p))
        yield scaled_name("strip.bmp", percent), percent, lambda p=percent: bmp8(strip(p), rle=p != 100)
        yield scaled_name("animation.avi", percent), percent, lambda p=percent: avi8(animation_frames(percent=p), 8)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    jobs = os.cpu_count() or 1
    rest = []
    for a in args:
        if a.startswith("--jobs="):
            jobs = int(a.split("=", 1)[1])
        elif a != "--check":
            rest.append(a)
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    stale = []
    for folder, name, data in draw_all(jobs):
        res = os.path.normpath(os.path.join(root, folder))
        path = os.path.join(res, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(path)
            continue
        os.makedirs(res, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", path, len(data), "bytes")
    for path in stale:
        print("differs from the generator:", path, file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
