#!/usr/bin/env python3
"""Writes the program's default colour-management file, Env/defaultCMM.vcm.

The file holds seven sampled grids of 17 points per input axis. Grid point i
of an axis stands for the 16-bit input i * 4096 (8-bit i * 16); point 16
stands for the top of the range. As a fraction: v(i) = min(16 i, 255) / 255.
Every sample is an output level q(x) = floor(255 x + 0.5), clamped to 0..255.

The model (the engine computes the same grids when the file is missing, in
engine/core/default_color_model.cpp, with the same operations in the same
order; only +, -, *, /, min and square roots are used, all exactly rounded
in IEEE double precision, so the bytes do not depend on a maths library):

  RGB to CMYK, full grey-component replacement (the textbook formula):
      C' = 1 - R,  M' = 1 - G,  Y' = 1 - B,  K = min(C', M', Y')
      C = (C' - K) / (1 - K), M and Y likewise; C = M = Y = 0 when K = 1.
  CMYK to RGB, the subtractive model with a mild ink-impurity matrix:
      Ce = min(1, C + 0.03 M + 0.01 Y)
      Me = min(1, 0.05 C + M + 0.02 Y)
      Ye = min(1, 0.01 C + 0.06 M + Y)
      R = (1 - Ce)(1 - K),  G = (1 - Me)(1 - K),  B = (1 - Ye)(1 - K)
  RGB to level: the luminance 0.299 R + 0.587 G + 0.114 B.
  RGB to RGB tables 1 and 3: identity.
  RGB to RGB tables 2 and 4: display gamma correction out = in^(7/8)
      (a gamma of 8/7, lifting the mid-tones a little), computed as
      sqrt(x) * sqrt(sqrt(x)) * sqrt(sqrt(sqrt(x))).

File layout (integers 32-bit little-endian): a 32-byte header, a file word,
then per grid a table word, the grid's byte length and the grid bytes, in the
order RGB to CMYK, CMYK to RGB, RGB table 1, level, RGB tables 2, 3, 4. The
header and the words are not read by the program; they name the file and
number the tables.

Usage: make_default_cmm.py [--check] [OUTPUT]
  OUTPUT defaults to resources/Env/defaultCMM.vcm beside this script's folder.
  --check compares instead of writing and exits 1 when the file differs.
"""

import math
import pathlib
import struct
import sys

N = 17
HEADER = b"Marrowby3 colour tables".ljust(32, b"\0")
FILE_WORD = 1


def grid_value(i):
    return min(16 * i, 255) / 255.0


def quantize(x):
    v = math.floor(x * 255.0 + 0.5)
    return min(max(v, 0), 255)


def rgb_to_cmyk(r, g, b):
    c0, m0, y0 = 1.0 - r, 1.0 - g, 1.0 - b
    k = min(c0, min(m0, y0))
    c = m = y = 0.0
    if k < 1.0:
        c = (c0 - k) / (1.0 - k)
        m = (m0 - k) / (1.0 - k)
        y = (y0 - k) / (1.0 - k)
    return [quantize(c), quantize(m), quantize(y), quantize(k)]


def cmyk_to_rgb(c, m, y, k):
    ce = min(1.0, c + 0.03 * m + 0.01 * y)
    me = min(1.0, 0.05 * c + m + 0.02 * y)
    ye = min(1.0, 0.01 * c + 0.06 * m + y)
    return [quantize((1.0 - ce) * (1.0 - k)),
            quantize((1.0 - me) * (1.0 - k)),
            quantize((1.0 - ye) * (1.0 - k))]


def level(r, g, b):
    return quantize(0.299 * r + 0.587 * g + 0.114 * b)


def gamma78(x):
    s2 = math.sqrt(x)
    s4 = math.sqrt(s2)
    s8 = math.sqrt(s4)
    return s2 * s4 * s8


def rgb_points():
    """Grid points in file order: blue outermost, red fastest."""
    for b in range(N):
        for g in range(N):
            for r in range(N):
                yield grid_value(r), grid_value(g), grid_value(b)


def build_grids():
    rgb_cmyk, levels, identity, gamma = bytearray(), bytearray(), bytearray(), bytearray()
    for r, g, b in rgb_points():
        rgb_cmyk += bytes(rgb_to_cmyk(r, g, b))
        levels.append(level(r, g, b))
        for v in (r, g, b):
            identity.append(quantize(v))
            gamma.append(quantize(gamma78(v)))
    cmyk_rgb = bytearray()
    for k in range(N):
        for y in range(N):
            for m in range(N):
                for c in range(N):
                    cmyk_rgb += bytes(cmyk_to_rgb(grid_value(c), grid_value(m),
                                                  grid_value(y), grid_value(k)))
    # File order: RGB to CMYK, CMYK to RGB, table 1, level, tables 2, 3, 4.
    return [rgb_cmyk, cmyk_rgb, identity, levels, gamma, identity, gamma]


def file_bytes():
    out = bytearray(HEADER)
    out += struct.pack("<I", FILE_WORD)
    for number, grid in enumerate(build_grids(), start=1):
        out += struct.pack("<II", number, len(grid))
        out += grid
    return bytes(out)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(args[0]) if args else root / "resources" / "Env" / "defaultCMM.vcm"
    data = file_bytes()
    if check:
        same = target.exists() and target.read_bytes() == data
        print(f"{target}: {'up to date' if same else 'differs'}")
        return 0 if same else 1
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)
    print(f"{target}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
