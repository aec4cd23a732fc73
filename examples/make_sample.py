#!/usr/bin/env python3
"""Writes examples/gradient.dat: a 64 x 32 test pattern of headerless
24-bit pixels, blue, green, red, 6144 bytes.

Red rises from left to right, green from top to bottom, blue falls from
left to right; the top-left 8 x 8 square is white and the one beside it
pure red, so that a swapped channel or byte order shows at a glance.

    python3 examples/make_sample.py
"""
import os

WIDTH, HEIGHT = 64, 32


def pixel(x, y):
    if y < 8 and x < 8:
        return 255, 255, 255
    if y < 8 and x < 16:
        return 255, 0, 0
    red = x * 255 // (WIDTH - 1)
    green = y * 255 // (HEIGHT - 1)
    blue = 255 - red
    return red, green, blue


def main():
    out = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            out += bytes((b, g, r))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gradient.dat")
    with open(path, "wb") as f:
        f.write(out)
    print(f"{path}: {WIDTH} x {HEIGHT}, {len(out)} bytes")


if __name__ == "__main__":
    main()
