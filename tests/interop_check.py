#!/usr/bin/env python3
"""The documentation's recipes end to end, with ImageMagick, ffmpeg and other tools.

    interop_check.py PROGRAM WORKDIR            the picture-to-display recipe
    interop_check.py PROGRAM WORKDIR RECIPE     one of the recipes

Without RECIPE: a generated image goes to BGR bytes with ImageMagick,
through the program, and back to an image with ffmpeg reading vesk.raw as
rgb565be; every pixel must come back with each channel truncated as the
format says (red and blue to 5 bits, green to 6). The recipes' ffmpeg
recipes for the other byte order and for BGR565 are checked against the
same output.

With RECIPE: the documentation's shell lines for it run as they stand under sh,
with `dromlish` on the PATH, on a picture made for the purpose, and the
result is checked against what the documentation promises. Each recipe's
lines must appear verbatim in a block of README.md or of a guide its contents
list (readme_blocks.py), so the text a reader copies is the text tested.

The cmd recipes (RECIPE cmd_...) take the Windows program as PROGRAM and
run the Windows guide's batch lines under Wine's cmd, with the project's Wine
prefix (cmake/wine-run.sh). Wine has no ImageMagick: a line that starts
with `magick` runs on the host with the same words (ImageMagick 7's magick,
else ImageMagick 6's convert).

Exits 77 (skipped) when a tool the recipe needs is not installed.
"""
import os
import shutil
import subprocess
import sys

import readme_blocks
from tools import run, tool

SKIP = 77
WIDTH, HEIGHT = 37, 23
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUNNER = os.path.join(ROOT, "cmake", "wine-run.sh")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pack(rgb):
    """RGB bytes to the program's output: RGB565, most significant byte first."""
    out = bytearray()
    for i in range(0, len(rgb) - 2, 3):
        r, g, b = rgb[i:i + 3]
        v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
        out += bytes((v >> 8, v & 0xFF))
    return bytes(out)


def fields(vesk):
    """vesk.raw to (red, green, blue) fields of 5, 6 and 5 bits."""
    out = []
    for i in range(0, len(vesk), 2):
        v = vesk[i] << 8 | vesk[i + 1]
        out.append((v >> 11, v >> 5 & 0x3F, v & 0x1F))
    return out


def bgr_to_rgb(bgr):
    rgb = bytearray(bgr)
    rgb[0::3], rgb[2::3] = bgr[2::3], bgr[0::3]
    return bytes(rgb)


def pattern(width, height):
    """Every channel runs through values with all low-bit patterns; red and
    blue differ everywhere, so a swap shows."""
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            rgb += bytes(((x * 7 + y) % 256, (y * 11 + x * 3) % 256, (255 - x * 5 - y * 2) % 256))
    return bytes(rgb)


def make_png(convert, data, width, height, layout, name, cwd):
    run([convert, "-size", f"{width}x{height}", "-depth", "8", f"{layout}:-", name], cwd,
        stdin=data)


def picture_to_display(program, work):
    convert = tool("convert", "-version", "ImageMagick")
    ffmpeg = tool("ffmpeg", "-version", "ffmpeg")
    if not convert or not ffmpeg:
        print("SKIPPED: needs ImageMagick's convert and ffmpeg (Debian: imagemagick, ffmpeg)")
        return SKIP
    width, height = 320, 240
    rgb = pattern(width, height)
    make_png(convert, rgb, width, height, "rgb", "photo.png", work)
    bindir = os.path.join(work, "bin")
    os.makedirs(bindir)
    os.symlink(program, os.path.join(bindir, "dromlish"))

    # The quick start's recipe, run twice: the second run replaces the files of
    # the first without asking.
    for _ in range(2):
        shell(TO_DISPLAY, work, bindir)
    run([convert, "preview.png", "-depth", "8", "rgb:preview.rgb"], work)

    vesk = read(os.path.join(work, "vesk.raw"))
    preview = read(os.path.join(work, "preview.rgb"))
    if len(vesk) != 2 * width * height or len(preview) != len(rgb):
        sys.exit(f"sizes: vesk.raw {len(vesk)}, preview {len(preview)}, image {len(rgb)}")
    bad = 0
    for i in range(width * height):
        r, g, b = rgb[3 * i:3 * i + 3]
        pr, pg, pb = preview[3 * i:3 * i + 3]
        if (pr >> 3, pg >> 2, pb >> 3) != (r >> 3, g >> 2, b >> 3):
            if bad < 5:
                print(f"pixel {i}: image {r},{g},{b} came back as {pr},{pg},{pb}")
            bad += 1
    if bad:
        sys.exit(f"{bad} pixels do not come back truncated as the format says")

    # The other byte order, and blue in the top bits, each into its own
    # file; twice, as a reader who runs the recipe again would.
    for _ in range(2):
        shell(REARRANGE, work, bindir)
    for name, fmt in (("vesk-le.raw", "rgb565le"), ("vesk-bgr.raw", "bgr565be")):
        got = read(os.path.join(work, name))
        if got != rearranged(vesk, fmt):
            sys.exit(f"ffmpeg's {fmt} in {name} is not vesk.raw rearranged bit for bit")
    in_readme(FRAMEBUFFER)

    print(f"interop: {width * height} pixels round-trip through ImageMagick, dromlish and ffmpeg")
    return 0


def rearranged(vesk, fmt):
    """vesk.raw's pixels in another of ffmpeg's 16-bit layouts."""
    want = bytearray()
    for i in range(0, len(vesk), 2):
        v = vesk[i] << 8 | vesk[i + 1]
        if fmt.startswith("bgr"):
            v = (v & 0x1F) << 11 | (v & 0x07E0) | v >> 11
        want += bytes((v & 0xFF, v >> 8) if fmt.endswith("le") else (v >> 8, v & 0xFF))
    return bytes(want)


# The recipes: the lines as they stand in the documentation (less the four
# spaces of a code block).

TO_DISPLAY = """\
convert photo.png -resize 320x240! -depth 8 bgr:photo.dat
dromlish photo.dat
ffmpeg -y -f rawvideo -pix_fmt rgb565be -s 320x240 -i vesk.raw -update 1 preview.png
"""

REARRANGE = """\
ffmpeg -y -f rawvideo -pix_fmt rgb565be -s 320x240 -i vesk.raw -f rawvideo -pix_fmt rgb565le vesk-le.raw
ffmpeg -y -f rawvideo -pix_fmt rgb565be -s 320x240 -i vesk.raw -f rawvideo -pix_fmt bgr565be vesk-bgr.raw
"""  # noqa: E501 (the recipe's lines as the documentation has them)

FRAMEBUFFER = ("ffmpeg -y -f rawvideo -pix_fmt rgb565be -s 320x240 -i vesk.raw -f rawvideo"
               " -pix_fmt rgb565le vesk-le.raw\n")

PIPE = "convert photo.png -depth 8 bgr:- | dromlish /dev/stdin\n"

MAGICK = """\
magick photo.png -depth 8 bgr:photo.dat
dromlish photo.dat
"""

DITHER = """\
convert photo.png -type TrueColor -ordered-dither o8x8,32,64,32 -depth 8 bgr:photo.dat
dromlish photo.dat
"""

FLATTEN = """\
convert logo.png -background white -alpha remove -alpha off -depth 8 bgr:logo.dat
dromlish logo.dat
"""

STRETCH = "convert photo.png -resize 240x320! -depth 8 bgr:photo.dat\n"
FIT = ("convert photo.png -resize 240x320 -background black -gravity center -extent 240x320"
       " -depth 8 bgr:photo.dat\n")
ROTATE = "convert photo.png -rotate 90 -resize 240x320! -depth 8 bgr:photo.dat\n"

HEADER = "xxd -i -n splash vesk.raw > splash.h\n"
CONST_HEADER = "xxd -i -n splash vesk.raw | sed 's/^unsigned/const unsigned/' > splash.h\n"

U16_HEADER = r"""dromlish photo.dat
od -An -v -tu1 vesk.raw | awk -v name=splash -v width=240 -v height=320 '
    BEGIN {
        N = toupper(name)
        printf "#include <stdint.h>\n#define %s_WIDTH %d\n#define %s_HEIGHT %d\n", N, width, N, height
        printf "const uint16_t %s[%s_WIDTH * %s_HEIGHT] = {\n", name, N, N
    }
    {
        line = "   "
        for (i = 1; i < NF; i += 2) { line = line sprintf(" 0x%04X,", $i * 256 + $(i + 1)); n++ }
        print line
    }
    END {
        print "};"
        if (n != width * height) { print "vesk.raw holds " n " pixels, not " width * height > "/dev/stderr"; exit 1 }
    }' > splash.h
"""  # noqa: E501 (the recipe's lines as the documentation has them)

PROGMEM_HEADER = (r"sed -e 's|<stdint.h>|<avr/pgmspace.h>|' -e 's/\] = {/] PROGMEM = {/' splash.h"
                  " > splash_progmem.h\n")

ANIMATION = r"""identify -format '%n frames of %W x %H\n' anim.gif | head -n 1
convert anim.gif -coalesce -depth 8 bgr:anim.dat
dromlish anim.dat
"""

STRIPES = """\
convert -size 64x240 xc:red xc:lime xc:blue xc:white xc:black +append -depth 8 bgr:stripes.dat
dromlish stripes.dat
"""

COMPARE = """\
dromlish photo.dat
ffmpeg -y -v error -f rawvideo -pix_fmt bgr24 -s 320x240 -i photo.dat -f rawvideo -pix_fmt rgb565be other.raw
python3 - vesk.raw other.raw <<'EOF'
import collections, sys
a, b = (open(name, "rb").read() for name in sys.argv[1:3])
def fields(data, i):
    v = data[i] << 8 | data[i + 1]
    return v >> 11, v >> 5 & 63, v & 31
apart = collections.Counter(max(abs(x - y) for x, y in zip(fields(a, i), fields(b, i)))
                            for i in range(0, min(len(a), len(b)) - 1, 2))
print(f"{len(a)} and {len(b)} bytes; pixels by levels apart:", dict(sorted(apart.items())))
EOF
"""  # noqa: E501 (the recipe's lines as the documentation has them)

CMD_ONE_FILE = """\
magick photo.png -depth 8 bgr:photo.dat
dromlish photo.dat
echo %errorlevel%
dir vesk.raw
"""

CMD_MANY_FILES = r"""@echo off
for %%f in (pics\*.dat) do (
    dromlish "%%f"
    if errorlevel 1 (echo not converted: %%f) else move /y vesk.raw "%%~dpnf.raw" >nul
)
"""

LOOP = """\
for f in pics/*.dat; do
    [ -e "$f" ] || continue
    rm -f vesk.raw
    if dromlish "$f" && [ -f vesk.raw ]; then
        mv vesk.raw "${f%.dat}.raw"
    else
        echo "not converted: $f" >&2
    fi
done
"""

PARALLEL = """\
find pics -name '*.dat' -print0 | xargs -0 -n 1 -P 4 sh -c '
    here=$PWD; job=$(mktemp -d) || exit 1
    if (cd "$job" && dromlish "$here/$1" && [ -f vesk.raw ]); then
        mv "$job/vesk.raw" "$here/${1%.dat}.raw"
    else
        echo "not converted: $1" >&2
    fi
    rm -rf "$job"' sh
"""


def in_readme(lines, language=None):
    if readme_blocks.holding(lines, language) is None:
        sys.exit(f"the documentation holds this recipe in no code block:\n{lines}")


def shell_run(lines, work, bindir, language="sh"):
    """Runs the documentation's lines (from a block of the language given) under
    sh with the program on the PATH; returns the finished process,
    whatever its status."""
    in_readme(lines, language)
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
    return subprocess.run(["sh", "-c", lines], cwd=work, capture_output=True, env=env,
                          stdin=subprocess.DEVNULL)


def shell(lines, work, bindir, language="sh"):
    """shell_run for lines that must succeed; returns what sh printed on
    standard error."""
    result = shell_run(lines, work, bindir, language)
    if result.returncode != 0:
        sys.exit(f"{lines}failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stderr.decode(errors="replace")


def needs(*names):
    """Whether every tool named is installed; ImageMagick's convert and
    magick only when they are ImageMagick's."""
    def found(name):
        if name in ("convert", "magick"):
            return tool(name, "-version", "ImageMagick") is not None
        return shutil.which(name) is not None
    missing = [f"ImageMagick's {n}" if n in ("convert", "magick") else n
               for n in names if not found(n)]
    if missing:
        print(f"SKIPPED: needs {', '.join(missing)}")
        return False
    return True


def expect(condition, message):
    if not condition:
        sys.exit(message)


def recipe_pipe(work, bindir):
    if not needs("convert"):
        return SKIP
    rgb = pattern(WIDTH, HEIGHT)
    make_png("convert", rgb, WIDTH, HEIGHT, "rgb", "photo.png", work)
    shell(PIPE, work, bindir)
    got = read(os.path.join(work, "vesk.raw"))
    expect(got == pack(rgb), f"through the pipe: vesk.raw ({len(got)} bytes) is not the picture "
                             f"converted ({2 * WIDTH * HEIGHT} bytes)")
    return 0


def recipe_magick(work, bindir):
    if not needs("magick"):
        return SKIP
    rgb = pattern(WIDTH, HEIGHT)
    make_png("magick", rgb, WIDTH, HEIGHT, "rgb", "photo.png", work)
    # The Windows guide gives these lines in its cmd block; they read the same
    # in a POSIX shell.
    shell(MAGICK, work, bindir, "bat")
    expect(read(os.path.join(work, "vesk.raw")) == pack(rgb),
           "magick's spelling does not give the picture converted")
    return 0


def tile_means(rgb, width, height, channel, tile=8):
    means = []
    for ty in range(0, height, tile):
        for tx in range(0, width, tile):
            values = [rgb[3 * (y * width + x) + channel]
                      for y in range(ty, ty + tile) for x in range(tx, tx + tile)]
            means.append(sum(values) / len(values))
    return means


def decode(vesk):
    """vesk.raw back to RGB bytes, each field widened by repeating its top bits."""
    out = bytearray()
    for r, g, b in fields(vesk):
        out += bytes((r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2))
    return bytes(out)


def recipe_dither(work, bindir):
    """A colour and a grey gradient: every dithered pixel lands on a level
    that the conversion keeps, and over each 8 x 8 tile the display's
    average follows the picture, where the plain conversion's does not."""
    if not needs("convert"):
        return SKIP
    width, height = 256, 16
    pictures = {
        "colour": bytes(v for y in range(height) for x in range(width)
                        for v in (x // 4 + 40, x * 3 // 4, 255 - x // 2)),
        "grey": bytes(x // 3 + 10 for y in range(height) for x in range(width)),
    }
    levels = (32, 64, 32)
    for name, data in pictures.items():
        case = os.path.join(work, name)
        os.makedirs(case)
        make_png("convert", data, width, height, "rgb" if name == "colour" else "gray",
                 "photo.png", case)
        rgb = read_rgb("convert", "photo.png", case)
        shell(DITHER, case, bindir)
        dithered = bgr_to_rgb(read(os.path.join(case, "photo.dat")))
        vesk = read(os.path.join(case, "vesk.raw"))
        expect(len(vesk) == 2 * width * height, f"{name}: vesk.raw holds {len(vesk)} bytes")
        off = 0
        for i, kept in enumerate(fields(vesk)):
            for c in range(3):
                level = round(dithered[3 * i + c] * (levels[c] - 1) / 255)
                if kept[c] != level:
                    off += 1
        expect(off == 0, f"{name}: {off} channels of dithered pixels are off their level")
        shown = decode(vesk)
        plain = decode(pack(rgb))
        for c, channel in enumerate("red green blue".split()):
            want = tile_means(rgb, width, height, c)
            dithered_error = max(abs(a - b) for a, b in
                                 zip(want, tile_means(shown, width, height, c)))
            plain_error = max(abs(a - b) for a, b in
                              zip(want, tile_means(plain, width, height, c)))
            expect(dithered_error < 2.5 and plain_error > dithered_error,
                   f"{name} {channel}: dithered tiles off by up to {dithered_error:.1f}, "
                   f"plain ones by {plain_error:.1f}")
    return 0


def read_rgb(convert, name, cwd):
    return run([convert, name, "-depth", "8", "rgb:-"], cwd).stdout


def recipe_transparency(work, bindir):
    """A logo whose transparent part hides red: flattened onto white, the
    red does not show; the opaque parts stay as they are."""
    if not needs("convert"):
        return SKIP
    width, height = 16, 8
    parts = [(255, 0, 0, 0), (0, 0, 255, 255), (0, 255, 0, 128), (10, 200, 30, 255)]
    rgba = bytes(v for y in range(height) for x in range(width) for v in parts[x * 4 // width])
    make_png("convert", rgba, width, height, "rgba", "logo.png", work)
    unflattened = read_rgb("convert", "logo.png", work)
    expect(unflattened[0:3] == bytes((255, 0, 0)),
           "the test logo's transparent part no longer hides red")
    shell(FLATTEN, work, bindir)
    got = fields(read(os.path.join(work, "vesk.raw")))
    expect(len(got) == width * height, f"vesk.raw holds {len(got)} pixels")
    for y in range(height):
        row = got[y * width:(y + 1) * width]
        expect(row[0] == (31, 63, 31), f"transparent pixel shows as {row[0]}, not white")
        expect(row[4] == (0, 0, 31), f"opaque blue pixel became {row[4]}")
        r, g, b = row[8]
        expect(g == 63 and 14 <= r <= 17 and 14 <= b <= 17,
               f"half-transparent green on white became {row[8]}")
        expect(row[12] == (10 >> 3, 200 >> 2, 30 >> 3), f"opaque pixel became {row[12]}")
    return 0


def recipe_panel(work, bindir):
    """Stretched, fitted with bars, and turned to a 240 x 320 panel."""
    if not needs("convert"):
        return SKIP
    # Four flat quadrants: the corners of the stretched picture keep them.
    quadrants = [(200, 16, 16), (16, 200, 16), (16, 16, 200), (200, 200, 16)]
    rgb = bytes(v for y in range(HEIGHT) for x in range(WIDTH)
                for v in quadrants[(2 if y >= HEIGHT // 2 else 0) + (1 if x >= WIDTH // 2 else 0)])
    make_png("convert", rgb, WIDTH, HEIGHT, "rgb", "photo.png", work)
    panel_w, panel_h = 240, 320

    def converted():
        run([os.path.join(bindir, "dromlish"), "photo.dat"], work)
        got = fields(read(os.path.join(work, "vesk.raw")))
        expect(len(got) == panel_w * panel_h, f"{len(got)} pixels, not {panel_w} x {panel_h}")
        return got

    def at(got, x, y):
        return got[y * panel_w + x]

    def kept(colour):
        return (colour[0] >> 3, colour[1] >> 2, colour[2] >> 3)

    shell(STRETCH, work, bindir)
    got = converted()
    for (x, y), q in (((0, 0), 0), ((panel_w - 1, 0), 1), ((0, panel_h - 1), 2),
                      ((panel_w - 1, panel_h - 1), 3)):
        expect(at(got, x, y) == kept(quadrants[q]), f"stretched: corner {x},{y} is {at(got, x, y)}")

    shell(FIT, work, bindir)
    got = converted()
    # 37 x 23 fitted into 240 wide is 149 high: bars above and below.
    expect(at(got, 0, 0) == (0, 0, 0) and at(got, panel_w - 1, panel_h - 1) == (0, 0, 0),
           "fitted: no black bar above and below")
    expect(at(got, 0, panel_h // 2 - 40) == kept(quadrants[0]),
           f"fitted: the picture's top left is {at(got, 0, panel_h // 2 - 40)}")

    # A landscape picture as large as the panel on its side: turned, with
    # nothing to resize, every pixel lands where a clockwise turn puts it.
    rgb = pattern(panel_h, panel_w)
    make_png("convert", rgb, panel_h, panel_w, "rgb", "photo.png", work)
    shell(ROTATE, work, bindir)
    got = converted()
    turned = bytearray()
    for y in range(panel_h):
        for x in range(panel_w):
            src = ((panel_w - 1 - x) * panel_h + y) * 3
            turned += rgb[src:src + 3]
    expect(got == fields(pack(turned)), "rotated: the pixels are not the picture turned clockwise")
    return 0


C_CHECK = """\
#include <stdio.h>
#include "splash.h"
int main(void)
{
    fwrite(splash, 1, splash_len, stdout);
    return splash_len == sizeof splash ? 0 : 1;
}
"""


def recipe_c_header(work, bindir):
    """Both headers compile and hold vesk.raw's bytes; the second's array
    is const."""
    if not needs("xxd", "sed", "cc"):
        return SKIP
    write(os.path.join(work, "photo.dat"), pattern(WIDTH, HEIGHT))
    run([os.path.join(bindir, "dromlish"), "photo.dat"], work)
    vesk = read(os.path.join(work, "vesk.raw"))
    write(os.path.join(work, "check.c"), C_CHECK.encode())
    const_check = ('_Static_assert(_Generic(&splash[0], const unsigned char *: 1, default: 0),'
                   ' "");\n')
    for lines, const in ((HEADER, False), (CONST_HEADER, True)):
        shell(lines, work, bindir)
        with open(os.path.join(work, "const_check.c"), "w") as f:
            f.write('#include "splash.h"\n' + const_check)
        is_const = subprocess.run(["cc", "-std=c11", "-c", "const_check.c", "-o", "const_check.o"],
                                  cwd=work, capture_output=True).returncode == 0
        expect(is_const == const,
               f"{lines.strip()}: the array is {'' if is_const else 'not '}const")
        run(["cc", "-std=c11", "-Wall", "-Werror", "check.c", "-o", "check"], work)
        got = run([os.path.join(work, "check")], work).stdout
        expect(got == vesk, f"{lines.strip()}: the array does not hold vesk.raw's bytes")
    return recipe_u16_header(work, bindir)


U16_CHECK = r"""#include <stdio.h>
#include HEADER
_Static_assert(_Generic(&splash[0], const uint16_t *: 1, default: 0), "const uint16_t");
_Static_assert(sizeof splash == 2 * SPLASH_WIDTH * SPLASH_HEIGHT, "width x height values");
int main(void)
{
    for (unsigned i = 0; i < sizeof splash / sizeof splash[0]; i++)
        printf("%u\n", splash[i]);
    return SPLASH_WIDTH == 240 && SPLASH_HEIGHT == 320 ? 0 : 1;
}
"""

# Enough of avr/pgmspace.h to compile on the host: PROGMEM as an attribute
# where the header puts it.
PGMSPACE_STUB = """\
#include <stdint.h>
#define PROGMEM __attribute__((section(".progmem.data")))
"""


def recipe_u16_header(work, bindir):
    """The uint16_t header and its PROGMEM variant compile and hold each
    pixel's value (first << 8) | second with the width and height; a
    vesk.raw of another size makes no header but an error."""
    if not needs("od", "awk", "sed", "cc"):
        return SKIP
    width, height = 240, 320
    write(os.path.join(work, "photo.dat"), pattern(width, height))
    shell(U16_HEADER, work, bindir)
    vesk = read(os.path.join(work, "vesk.raw"))
    want = [vesk[i] << 8 | vesk[i + 1] for i in range(0, len(vesk), 2)]
    os.makedirs(os.path.join(work, "stub", "avr"), exist_ok=True)
    write(os.path.join(work, "stub", "avr", "pgmspace.h"), PGMSPACE_STUB.encode())
    write(os.path.join(work, "u16_check.c"), U16_CHECK.encode())
    for header in ("splash.h", "splash_progmem.h"):
        if header == "splash_progmem.h":
            shell(PROGMEM_HEADER, work, bindir)
            with open(os.path.join(work, header)) as f:
                text = f.read()
            expect("#include <avr/pgmspace.h>" in text and "] PROGMEM = {" in text,
                   "the PROGMEM variant has no PROGMEM or no avr/pgmspace.h")
        run(["cc", "-std=c11", "-Wall", "-Werror", "-Istub", f'-DHEADER="{header}"',
             "u16_check.c", "-o", "u16_check"], work)
        got = [int(v) for v in run([os.path.join(work, "u16_check")], work).stdout.split()]
        expect(got == want, f"{header}: the values are not (first << 8) | second of vesk.raw")

    # One pixel short of 240 x 320: the recipe fails and says so.
    write(os.path.join(work, "photo.dat"), pattern(width, height)[:-3])
    result = shell_run(U16_HEADER, work, bindir)
    expect(result.returncode != 0 and b"holds 76799 pixels, not 76800" in result.stderr,
           f"a vesk.raw of the wrong size: status {result.returncode}, {result.stderr!r}")
    return u16_header_as_shown(work, bindir)


def u16_header_as_shown(work, bindir):
    """The section's whole block, its own picture first, gives the header
    the section shows, line for line up to the shown "..."."""
    if not needs("convert"):
        return SKIP
    block = readme_blocks.holding(U16_HEADER, "sh")
    own = os.path.join(work, "as-shown")
    os.makedirs(own, exist_ok=True)
    shell(block, own, bindir)
    shown = readme_blocks.holding("#define SPLASH_WIDTH 240\n", "c")
    expect(shown is not None, "the section shows no header")
    shown_lines = shown.split("\n")
    head = shown_lines[:shown_lines.index("    ...")]
    with open(os.path.join(own, "splash.h")) as f:
        made = f.read().split("\n")
    expect(made[:len(head)] == head,
           f"the header the section shows is not what its block makes: {made[:len(head)]}")
    return 0


def recipe_animation(work, bindir):
    """A GIF whose later frames are stored smaller than the first: the
    recipe's file holds every whole frame back to back."""
    if not needs("convert", "identify"):
        return SKIP
    width, height = 40, 24
    colours = [(200, 16, 16), (16, 200, 16), (16, 16, 200), (240, 240, 16)]
    frames = []
    frame = [colours[(2 if y >= height // 2 else 0) + (1 if x >= width // 2 else 0)]
             for y in range(height) for x in range(width)]
    for x0, y0, x1, y1 in ((0, 0, 0, 0), (3, 2, 9, 7), (25, 15, 31, 20)):
        frame = list(frame)
        for y in range(y0, y1):
            for x in range(x0, x1):
                frame[y * width + x] = (255, 255, 255)
        frames.append(bytes(v for p in frame for v in p))
    names = []
    for n, data in enumerate(frames):
        make_png("convert", data, width, height, "rgb", f"f{n}.png", work)
        names.append(f"f{n}.png")
    run(["convert", *names, "-set", "delay", "20", "-layers", "Optimize", "anim.gif"], work)
    sizes = run(["identify", "-format", "%wx%h\n", "anim.gif"], work).stdout.decode().split()
    expect(len(sizes) == 3 and sizes[1] != f"{width}x{height}",
           f"the test GIF's frames are {sizes}: none stored smaller, -coalesce untested")
    result = shell_run(ANIMATION, work, bindir)
    expect(result.returncode == 0, f"the animation recipe failed: {result.stderr!r}")
    expect(result.stdout.decode().strip() == f"3 frames of {width} x {height}",
           f"identify says {result.stdout!r}")
    got = read(os.path.join(work, "vesk.raw"))
    expect(len(got) == 3 * width * height * 2, f"vesk.raw holds {len(got)} bytes, not 3 frames")
    expect(got == b"".join(pack(f) for f in frames), "the frames are not the GIF's whole frames")
    return 0


# What the first three stripes show when the display reads the pixels in
# another layout, as the table of Wrong colours says.
STRIPES_SHOWN = {
    "rgb565be": ("red", "green", "blue"),
    "rgb565le": ("blue", "red", "green"),
    "bgr565be": ("blue", "green", "red"),
    "bgr565le": ("red (darker)", "blue", "green"),
}


def recipe_test_stripes(work, bindir):
    """The stripes convert to pure red, green, blue, white and black, and
    a display that reads them in each other layout shows what the table of
    Wrong colours says (decoded by ffmpeg, as that display would)."""
    if not needs("convert", "ffmpeg"):
        return SKIP
    shell(STRIPES, work, bindir)
    vesk = read(os.path.join(work, "vesk.raw"))
    row = b"".join(bytes(v) * 64 for v in ((0xF8, 0x00), (0x07, 0xE0), (0x00, 0x1F),
                                           (0xFF, 0xFF), (0x00, 0x00)))
    expect(vesk == row * 240, "the stripes are not pure red, green, blue, white and black")
    with open(os.path.join(ROOT, "docs", "troubleshooting.md"), encoding="utf-8") as f:
        readme = f.read()
    names = ("red", "green", "blue")
    for fmt, shown in STRIPES_SHOWN.items():
        rgb = run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", fmt, "-s", "320x240",
                   "-i", "vesk.raw", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], work).stdout
        seen = [tuple(rgb[3 * (s * 64 + 32):3 * (s * 64 + 32) + 3]) for s in range(5)]
        got = tuple(names[max(range(3), key=lambda c: p[c])] for p in seen[:3])
        if shown[0] == "red (darker)":
            expect(150 < seen[0][0] < 240, f"read as {fmt} the red stripe is {seen[0]}")
            got = ("red (darker)",) + got[1:]
        expect(got == shown, f"read as {fmt} the stripes show {got}, the table says {shown}")
        expect(seen[3] == (255, 255, 255) and seen[4] == (0, 0, 0),
               f"read as {fmt} white and black show as {seen[3]}, {seen[4]}")
        expect(f"| {shown[0]}" + "".join(f", {n}" for n in shown[1:]) in readme,
               f"the table of Wrong colours has no row for {', '.join(shown)}")
    return 0


def levels_apart(out):
    """The {levels: pixels} that the comparison printed."""
    text = out.split("apart:", 1)[1].strip().strip("{}")
    return {int(k): int(v) for k, v in (item.split(":") for item in text.split(","))}


def recipe_compare_levels(work, bindir):
    """The comparison prints the sizes and every pixel by levels apart;
    a converter that rounds is one level apart at most."""
    if not needs("ffmpeg", "python3"):
        return SKIP
    width, height = 320, 240
    bgr = pattern(width, height)
    write(os.path.join(work, "photo.dat"), bgr)
    result = shell_run(COMPARE, work, bindir)
    expect(result.returncode == 0, f"the comparison failed: {result.stderr!r}")
    out = result.stdout.decode()
    expect(out.startswith("153600 and 153600 bytes; pixels by levels apart: {0: "),
           f"the comparison printed {out!r}")
    apart = levels_apart(out)
    expect(sum(apart.values()) == width * height and apart[0] > 0,
           f"the comparison counted {apart}, not {width * height} pixels")

    # A converter that rounds to the nearest level: one level at most.
    rounded = bytearray()
    for i in range(0, len(bgr), 3):
        b, g, r = bgr[i:i + 3]
        v = (r * 31 + 127) // 255 << 11 | (g * 63 + 127) // 255 << 5 | (b * 31 + 127) // 255
        rounded += bytes((v >> 8, v & 0xFF))
    write(os.path.join(work, "other.raw"), bytes(rounded))
    out = run(["sh", "-c", COMPARE[COMPARE.index("python3 - "):]], work).stdout.decode()
    apart = levels_apart(out)
    expect(set(apart) == {0, 1}, f"a rounding converter's pixels: {apart}")
    return 0


def wine_cmd(lines, work):
    """Runs the Windows guide's cmd lines in work under Wine's cmd, as a batch
    file; a line that starts with magick runs on the host instead (Wine
    has no ImageMagick). Returns what cmd printed."""
    in_readme(lines, "bat")
    magick = tool("magick", "-version", "ImageMagick") or tool("convert", "-version", "ImageMagick")
    batch = []
    for line in lines.splitlines():
        if line.startswith("magick "):
            run([magick, *line.split()[1:]], work)
        else:
            batch.append(line)
    write(os.path.join(work, "recipe.bat"), ("\r\n".join(batch) + "\r\n").encode())
    # A batch file ends with the status of its last program, whatever it
    # printed: what it leaves is checked, not its status.
    result = subprocess.run([WINE_RUNNER, "cmd", "/c", "recipe.bat"], cwd=work,
                            capture_output=True, stdin=subprocess.DEVNULL)
    return result.stdout.decode(errors="replace").replace("\r\n", "\n")


def windows_program(program, work):
    if not program.endswith(".exe"):
        sys.exit(f"the cmd recipes need the Windows program, not {program}")
    if not shutil.which("wine"):
        print("SKIPPED: needs wine")
        return False
    shutil.copy(program, os.path.join(work, "dromlish.exe"))
    return True


def recipe_cmd_one_file(work, program):
    """magick, the program from the current folder, its status and the
    file, as typed in a command prompt."""
    if not needs("convert") or not windows_program(program, work):
        return SKIP
    rgb = pattern(WIDTH, HEIGHT)
    make_png("convert", rgb, WIDTH, HEIGHT, "rgb", "photo.png", work)
    out = wine_cmd(CMD_ONE_FILE, work)
    expect(read(os.path.join(work, "vesk.raw")) == pack(rgb),
           "in cmd, vesk.raw is not the picture converted")
    expect(any(line.strip() == "0" for line in out.splitlines()) and "vesk.raw" in out,
           f"cmd did not print status 0 and the file: {out!r}")
    return 0


def recipe_cmd_many_files(work, program):
    """The batch file converts every .dat file of pics beside it and
    leaves a folder whose name ends in .dat alone; a run that fails (here
    an input that is vesk.raw itself, by a hard link) is named and its
    vesk.raw not renamed."""
    if not windows_program(program, work):
        return SKIP
    inputs = many_inputs(work, ["a.dat", "b.dat", "with space.dat"])
    os.makedirs(os.path.join(work, "pics", "folder.dat"))
    out = wine_cmd(CMD_MANY_FILES, work)
    check_outputs(work, inputs)
    expect(out == "" and not os.path.exists(os.path.join(work, "pics", "folder.raw")),
           f"the folder was taken for a file: {out!r}")

    shutil.rmtree(os.path.join(work, "pics"))
    os.makedirs(os.path.join(work, "pics"))
    write(os.path.join(work, "vesk.raw"), b"older")
    os.link(os.path.join(work, "vesk.raw"), os.path.join(work, "pics", "same.dat"))
    out = wine_cmd(CMD_MANY_FILES, work)
    expect("not converted: pics\\same.dat" in out, f"the failed run is not named: {out!r}")
    expect(not os.path.exists(os.path.join(work, "pics", "same.raw")) and
           read(os.path.join(work, "vesk.raw")) == b"older",
           "the failed run's vesk.raw was renamed")
    return 0


def many_inputs(work, names):
    os.makedirs(os.path.join(work, "pics"))
    inputs = {}
    for n, name in enumerate(names):
        data = pattern(WIDTH + n, 3)
        write(os.path.join(work, "pics", name), data)
        inputs[name] = data
    return inputs


def check_outputs(work, inputs):
    for name, data in inputs.items():
        out = os.path.join(work, "pics", name[:-len(".dat")] + ".raw")
        expect(os.path.exists(out), f"no {out}")
        expect(read(out) == pack(bgr_to_rgb(data)), f"{out} is not {name} converted")


def recipe_many_files(work, bindir):
    """Every file converted and renamed; an unopenable match reported and
    skipped; an older vesk.raw never renamed as a result, also when the
    pattern matches nothing."""
    inputs = many_inputs(work, ["a.dat", "b.dat", "with space.dat"])
    os.makedirs(os.path.join(work, "pics", "folder.dat"))
    write(os.path.join(work, "vesk.raw"), b"old")
    errors = shell(LOOP, work, bindir)
    check_outputs(work, inputs)
    expect("not converted: pics/folder.dat" in errors, f"the directory is not reported: {errors!r}")
    expect(not os.path.exists(os.path.join(work, "pics", "folder.raw")),
           "the directory's failed run was renamed as a result")

    for name in os.listdir(os.path.join(work, "pics")):
        path = os.path.join(work, "pics", name)
        os.rmdir(path) if os.path.isdir(path) else os.remove(path)
    write(os.path.join(work, "vesk.raw"), b"old")
    errors = shell(LOOP, work, bindir)
    expect(os.listdir(os.path.join(work, "pics")) == [] and errors == "",
           "a pattern that matches nothing still gave a result")
    return 0


def recipe_many_files_parallel(work, bindir):
    """Many files at once, each job in its own directory: every output is
    its own input's, and nothing is left in the current directory."""
    if not needs("find", "xargs", "mktemp"):
        return SKIP
    inputs = many_inputs(work, [f"frame{n:02}.dat" for n in range(12)] + ["with space.dat"])
    shell(PARALLEL, work, bindir)
    check_outputs(work, inputs)
    expect(not os.path.exists(os.path.join(work, "vesk.raw")),
           "a vesk.raw in the current directory")
    return 0


RECIPES = {
    "pipe": recipe_pipe,
    "magick": recipe_magick,
    "dither": recipe_dither,
    "transparency": recipe_transparency,
    "panel": recipe_panel,
    "c_header": recipe_c_header,
    "many_files": recipe_many_files,
    "many_files_parallel": recipe_many_files_parallel,
    "animation": recipe_animation,
    "test_stripes": recipe_test_stripes,
    "compare_levels": recipe_compare_levels,
}

# Recipes for the Windows program under Wine: given the program, not a
# folder with it on the PATH.
CMD_RECIPES = {
    "cmd_one_file": recipe_cmd_one_file,
    "cmd_many_files": recipe_cmd_many_files,
}


def main():
    names = [*RECIPES, *CMD_RECIPES]
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] not in names):
        sys.exit(f"usage: interop_check.py PROGRAM WORKDIR [{'|'.join(names)}]")
    program, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if len(sys.argv) == 3:
        status = picture_to_display(program, work)
    elif sys.argv[3] in CMD_RECIPES:
        case = os.path.join(work, "case")
        os.makedirs(case)
        status = CMD_RECIPES[sys.argv[3]](case, program)
        if status == 0:
            print(f"interop: the {sys.argv[3]} recipe gives what it promises under Wine")
    else:
        bindir = os.path.join(work, "bin")
        os.makedirs(bindir)
        os.symlink(program, os.path.join(bindir, "dromlish"))
        case = os.path.join(work, "case")
        os.makedirs(case)
        status = RECIPES[sys.argv[3]](case, bindir)
        if status == 0:
            print(f"interop: the {sys.argv[3]} recipe gives what it promises")
    if status == 0:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
