#!/usr/bin/env python3
"""Makes the README's pictures in docs/ with ImageMagick, ffmpeg and the program.

    python3 docs/make_pictures.py PROGRAM                 write the pictures into docs/
    python3 docs/make_pictures.py --check PROGRAM WORKDIR make them in WORKDIR and
                                                          compare them with docs/

The pictures, each made by the README's own recipe:

  sample.png                    examples/gradient.dat as it is, 24-bit
  sample-display.png            the same through the program, decoded back from
                                vesk.raw by ffmpeg: what the display shows
  gradient.png                  a smooth gradient, 24-bit
  gradient-display.png          the same through the program: the 5-6-5 bands
  gradient-dithered-display.png the same, ordered-dithered before the conversion

The small sample is shown 8 times, the gradient twice its size (by pixel
replication, so every pixel stays as it is). Every picture is written with
no time or date chunk, so the same tools make the same files.

--check compares pixels, not file bytes, since another ImageMagick may
compress the same picture differently: the 24-bit pictures must match
exactly; the decoded ones in the bits the display keeps (red and blue 5,
green 6), since another ffmpeg may fill the low bits in its own way. It
exits 1 naming each picture that is stale, and 77 (skipped) when
ImageMagick or ffmpeg is not installed.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCES, "tests"))
from tools import run, tool  # noqa: E402

SKIP = 77
SAMPLE = os.path.join(SOURCES, "examples", "gradient.dat")
SAMPLE_SIZE = (64, 32)
SAMPLE_SCALE = 8
GRADIENT_SIZE = (320, 60)
GRADIENT_SCALE = 2
DITHER = ["-type", "TrueColor", "-ordered-dither", "o8x8,32,64,32"]

# name, whether it went through the display's 5-6-5 pixels
PICTURES = [
    ("sample.png", False),
    ("sample-display.png", True),
    ("gradient.png", False),
    ("gradient-display.png", True),
    ("gradient-dithered-display.png", True),
]


def gradient_pixels():
    """A dark, slow gradient, where each 5-bit step of red and blue is a
    band many pixels wide: top half from black to a deep blue, bottom half
    from a dark red to an orange, both left to right."""
    width, height = GRADIENT_SIZE
    out = bytearray()
    for y in range(height):
        for x in range(width):
            t = x / (width - 1)
            if y < height // 2:
                r, g, b = 0, 40 * t, 16 + 100 * t
            else:
                r, g, b = 60 + 120 * t, 10 + 60 * t, 20
            out += bytes((round(r), round(g), round(b)))
    return out


def write_png(convert, rgb, size, scale, path, cwd):
    """RGB bytes to a PNG, each pixel repeated scale times either way."""
    width, height = size
    run([convert, "-size", f"{width}x{height}", "-depth", "8", "rgb:-",
         "-scale", f"{scale * 100}%", "-strip", "-define", "png:exclude-chunks=date,time",
         path], cwd, stdin=bytes(rgb))


def through_program(convert, ffmpeg, program, image, size, extra, cwd):
    """The README's recipe: image to BGR bytes, the program, and vesk.raw
    decoded back to RGB bytes by ffmpeg."""
    run([convert, image] + extra + ["-depth", "8", "bgr:input.dat"], cwd)
    if os.path.exists(os.path.join(cwd, "vesk.raw")):
        os.remove(os.path.join(cwd, "vesk.raw"))
    run([program, "input.dat"], cwd)
    width, height = size
    return run([ffmpeg, "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb565be",
                "-s", f"{width}x{height}", "-i", "vesk.raw",
                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], cwd).stdout


def make_pictures(convert, ffmpeg, program, out):
    work = tempfile.mkdtemp(prefix="make-pictures-")
    try:
        draw(convert, ffmpeg, program, out, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def draw(convert, ffmpeg, program, out, work):
    with open(SAMPLE, "rb") as f:
        bgr = f.read()
    rgb = bytearray(bgr)
    rgb[0::3], rgb[2::3] = bgr[2::3], bgr[0::3]
    write_png(convert, rgb, SAMPLE_SIZE, 1, "sample-1x.png", work)
    write_png(convert, rgb, SAMPLE_SIZE, SAMPLE_SCALE, os.path.join(out, "sample.png"), work)
    shown = through_program(convert, ffmpeg, program, "sample-1x.png", SAMPLE_SIZE, [], work)
    write_png(convert, shown, SAMPLE_SIZE, SAMPLE_SCALE,
              os.path.join(out, "sample-display.png"), work)

    rgb = gradient_pixels()
    write_png(convert, rgb, GRADIENT_SIZE, 1, "gradient-1x.png", work)
    write_png(convert, rgb, GRADIENT_SIZE, GRADIENT_SCALE, os.path.join(out, "gradient.png"), work)
    for name, extra in (("gradient-display.png", []), ("gradient-dithered-display.png", DITHER)):
        shown = through_program(convert, ffmpeg, program, "gradient-1x.png", GRADIENT_SIZE,
                                extra, work)
        write_png(convert, shown, GRADIENT_SIZE, GRADIENT_SCALE, os.path.join(out, name), work)


def pixels(convert, path):
    size = run([convert, path, "-format", "%w %h", "info:"], None).stdout.decode().split()
    return size, run([convert, path, "-depth", "8", "rgb:-"], None).stdout


def kept_bits(rgb):
    masks = (0xF8, 0xFC, 0xF8)
    return bytes(v & masks[i % 3] for i, v in enumerate(rgb))


def check(convert, ffmpeg, program, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    make_pictures(convert, ffmpeg, program, work)
    stale = []
    for name, displayed in PICTURES:
        committed = os.path.join(HERE, name)
        if not os.path.exists(committed):
            stale.append(f"{name}: missing from docs/")
            continue
        want_size, want = pixels(convert, os.path.join(work, name))
        got_size, got = pixels(convert, committed)
        if displayed:
            want, got = kept_bits(want), kept_bits(got)
        if got_size != want_size:
            stale.append(f"{name}: {'x'.join(got_size)}, made now {'x'.join(want_size)}")
        elif got != want:
            differ = sum(1 for i in range(0, len(want), 3) if want[i:i + 3] != got[i:i + 3])
            stale.append(f"{name}: {differ} pixels differ from what the script makes now")
    if stale:
        for line in stale:
            print(line)
        print("stale pictures: run python3 docs/make_pictures.py PROGRAM and commit docs/*.png")
        return 1
    print(f"pictures: {len(PICTURES)} in docs/ are what the script makes from the program")
    shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    args = sys.argv[1:]
    checking = args[:1] == ["--check"]
    if checking:
        args = args[1:]
    if len(args) != (2 if checking else 1):
        sys.exit(__doc__)
    convert = tool("convert", "-version", "ImageMagick")
    ffmpeg = tool("ffmpeg", "-version", "ffmpeg")
    if not convert or not ffmpeg:
        print("SKIPPED: needs ImageMagick's convert and ffmpeg (Debian: imagemagick, ffmpeg)")
        return SKIP
    program = os.path.abspath(args[0])
    if checking:
        return check(convert, ffmpeg, program, os.path.abspath(args[1]))
    make_pictures(convert, ffmpeg, program, HERE)
    for name, _ in PICTURES:
        print(os.path.join(HERE, name), os.path.getsize(os.path.join(HERE, name)), "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
