#!/usr/bin/env python3
"""A product shaped like a media library, for the install benchmark:

    bench/media-library.py --files N --sample DIR OUT

Writes OUT/files/ and OUT/manifest.txt: the sample product's programs, clip
and web page (from the sample product in DIR, packed as it packs them), then N
files in folders of about a hundred, two levels deep, the way a library of
pictures, sounds and scenes is laid out, with the sample's KEY, EXT and LINK
lines after them. The sizes spread as such libraries spread: a log-normal
of median 10 KiB (many small files, a long tail of large ones, at most
8 MiB), which makes about 157 MB at 10,000 files. About one file in a
hundred is packed in Setup.pak. Paths stay within the archive's 16-byte
member names (L07\\S3\\04213.wav). The contents are what such files hold:
compressed pictures and sounds (random bytes, which no compressor shrinks),
raw sound (a wave), scene text. Fixed seeds: the same N gives the same bytes.
"""

import argparse
import math
import os
import random
import shutil
import sys

MEDIAN = 10 * 1024
SIGMA = 0.95
LARGEST = 8 * 1024 * 1024
PER_FOLDER = 100
# The sample's files that its shortcuts and file types name.
KEPT = ("QUORVEX.EXE", "Editor.exe", "QUORVEX.MPG", "QUORVEX.HTM")
KINDS = [(".png", 40), (".ogg", 25), (".wav", 15), (".scn", 20)]


def content(rng, ext, size):
    if ext == ".scn":
        words = [b"node", b"mesh", b"light", b"camera", b"key", b"frame", b"0.5", b"1.0", b"-2.25", b"clip"]
        out = bytearray()
        while len(out) < size:
            out += b" ".join(rng.choice(words) for _ in range(8)) + b"\r\n"
        return bytes(out[:size])
    if ext == ".wav":
        period = rng.randint(20, 200)
        wave = bytes(int(127 + 100 * math.sin(2 * math.pi * i / period)) & 0xFF for i in range(period))
        return (wave * (size // period + 1))[:size]
    return rng.randbytes(size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--sample", required=True, help="a sample product (tools/sample) for its programs and records")
    parser.add_argument("out")
    args = parser.parse_args()
    rng = random.Random(1998)
    files_dir = os.path.join(args.out, "files")
    os.makedirs(files_dir)
    lines = []
    records = []
    with open(os.path.join(args.sample, "manifest.txt"), newline="") as manifest:
        for line in manifest.read().split("\r\n"):
            if not line:
                continue
            if line.startswith("FILE="):
                fields = line[5:].split(",")
                if fields[0] in KEPT:
                    shutil.copyfile(os.path.join(args.sample, "files", fields[0]), os.path.join(files_dir, fields[0]))
                    lines.append("FILE=%s,%s" % (fields[0], fields[1] if len(fields) > 1 else "0"))
            else:
                records.append(line)
    kinds = [k for k, weight in KINDS for _ in range(weight)]
    total = 0
    for i in range(args.files):
        folder = "L%02d\\S%d" % (i // (PER_FOLDER * 10) % 100, i // PER_FOLDER % 10)
        if i >= 100000:
            folder = "M%02d\\S%d" % (i // (PER_FOLDER * 10) % 100, i // PER_FOLDER % 10)
        ext = rng.choice(kinds)
        size = min(LARGEST, int(rng.lognormvariate(math.log(MEDIAN), SIGMA)))
        path = "%s\\%05d%s" % (folder, i % 100000, ext)
        on_disk = os.path.join(files_dir, *path.split("\\"))
        os.makedirs(os.path.dirname(on_disk), exist_ok=True)
        with open(on_disk, "wb") as f:
            f.write(content(rng, ext, size))
        total += size
        packed = 1 if i % 100 == 50 else 0
        lines.append("FILE=%s,%d" % (path, packed))
    with open(os.path.join(args.out, "manifest.txt"), "w", newline="") as manifest:
        manifest.write("".join(line + "\r\n" for line in lines + records))
    shutil.copyfile(os.path.join(args.sample, "licence.txt"), os.path.join(args.out, "licence.txt"))
    print("%d files, %d bytes" % (args.files, total), file=sys.stderr)


if __name__ == "__main__":
    main()
