#!/usr/bin/env python3
"""The README's recipe end to end with ImageMagick and ffmpeg.

    interop_check.py PROGRAM WORKDIR

A generated image goes to BGR bytes with ImageMagick, through the program,
and back to an image with ffmpeg reading vesk.raw as rgb565be; every pixel
must come back with each channel truncated as the format says (red and
blue to 5 bits, green to 6). The README's ffmpeg recipes for the other
byte order and for BGR565 are checked against the same output. Exits 77
(skipped) when ImageMagick or ffmpeg is not installed.
"""
import os
import shutil
import subprocess
import sys

SKIP = 77
WIDTH, HEIGHT = 37, 23


def tool(name, version_arg, marker):
    path = shutil.which(name)
    if not path:
        return None
    try:
        out = subprocess.run([path, version_arg], capture_output=True, text=True).stdout
    except OSError:
        return None
    return path if marker in out else None


def run(argv, cwd):
    result = subprocess.run(argv, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


def main():
    program, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    convert = tool("convert", "-version", "ImageMagick")
    ffmpeg = tool("ffmpeg", "-version", "ffmpeg")
    if not convert or not ffmpeg:
        print("SKIPPED: needs ImageMagick's convert and ffmpeg (Debian: imagemagick, ffmpeg)")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    # Every channel runs through values with all low-bit patterns; red and
    # blue differ everywhere, so a swap shows.
    rgb = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rgb += bytes(((x * 7 + y) % 256, (y * 11 + x * 3) % 256, (255 - x * 5 - y * 2) % 256))
    with open(os.path.join(work, "pattern.rgb"), "wb") as f:
        f.write(rgb)
    run([convert, "-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgb:pattern.rgb", "photo.png"], work)

    # The README's recipe.
    run([convert, "photo.png", "-depth", "8", "bgr:photo.dat"], work)
    run([program, "photo.dat"], work)
    size = f"{WIDTH}x{HEIGHT}"
    run([ffmpeg, "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb565be", "-s", size,
         "-i", "vesk.raw", "preview.png"], work)
    run([convert, "preview.png", "-depth", "8", "rgb:preview.rgb"], work)

    with open(os.path.join(work, "vesk.raw"), "rb") as f:
        vesk = f.read()
    with open(os.path.join(work, "preview.rgb"), "rb") as f:
        preview = f.read()
    if len(vesk) != 2 * WIDTH * HEIGHT or len(preview) != len(rgb):
        sys.exit(f"sizes: vesk.raw {len(vesk)}, preview {len(preview)}, image {len(rgb)}")
    bad = 0
    for i in range(WIDTH * HEIGHT):
        r, g, b = rgb[3 * i:3 * i + 3]
        pr, pg, pb = preview[3 * i:3 * i + 3]
        if (pr >> 3, pg >> 2, pb >> 3) != (r >> 3, g >> 2, b >> 3):
            if bad < 5:
                print(f"pixel {i}: image {r},{g},{b} came back as {pr},{pg},{pb}")
            bad += 1
    if bad:
        sys.exit(f"{bad} pixels do not come back truncated as the format says")

    # The other byte order, and blue in the top bits, from the README.
    for fmt in ("rgb565le", "bgr565be"):
        run([ffmpeg, "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb565be", "-s", size,
             "-i", "vesk.raw", "-f", "rawvideo", "-pix_fmt", fmt, f"{fmt}.raw"], work)
        with open(os.path.join(work, f"{fmt}.raw"), "rb") as f:
            got = f.read()
        want = bytearray()
        for i in range(0, len(vesk), 2):
            v = vesk[i] << 8 | vesk[i + 1]
            if fmt == "rgb565le":
                want += bytes((v & 0xFF, v >> 8))
            else:
                w = (v & 0x1F) << 11 | (v & 0x07E0) | v >> 11
                want += bytes((w >> 8, w & 0xFF))
        if got != bytes(want):
            sys.exit(f"ffmpeg's {fmt} is not vesk.raw rearranged bit for bit")

    print(f"interop: {WIDTH * HEIGHT} pixels round-trip through ImageMagick, dromlish and ffmpeg")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
