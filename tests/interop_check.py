#!/usr/bin/env python3
"""The README's recipes end to end, with ImageMagick, ffmpeg and other tools.

    interop_check.py PROGRAM WORKDIR            the picture-to-display recipe
    interop_check.py PROGRAM WORKDIR RECIPE     one of the README's recipes

Without RECIPE: a generated image goes to BGR bytes with ImageMagick,
through the program, and back to an image with ffmpeg reading vesk.raw as
rgb565be; every pixel must come back with each channel truncated as the
format says (red and blue to 5 bits, green to 6). The README's ffmpeg
recipes for the other byte order and for BGR565 are checked against the
same output.

With RECIPE: the README's shell lines for it run as they stand under sh,
with `dromlish` on the PATH, on a picture made for the purpose, and the
result is checked against what the README promises. Each recipe's lines
must appear in README.md verbatim, so the text a reader copies is the text
tested.

Exits 77 (skipped) when a tool the recipe needs is not installed.
"""
import os
import shutil
import subprocess
import sys
import textwrap

SKIP = 77
WIDTH, HEIGHT = 37, 23
README = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")


def tool(name, version_arg, marker):
    path = shutil.which(name)
    if not path:
        return None
    try:
        out = subprocess.run([path, version_arg], capture_output=True, text=True).stdout
    except OSError:
        return None
    return path if marker in out else None


def run(argv, cwd, stdin=None, env=None):
    result = subprocess.run(argv, cwd=cwd, input=stdin, capture_output=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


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
    rgb = pattern(WIDTH, HEIGHT)
    make_png(convert, rgb, WIDTH, HEIGHT, "rgb", "photo.png", work)

    # The README's recipe.
    run([convert, "photo.png", "-depth", "8", "bgr:photo.dat"], work)
    run([program, "photo.dat"], work)
    size = f"{WIDTH}x{HEIGHT}"
    run([ffmpeg, "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb565be", "-s", size,
         "-i", "vesk.raw", "preview.png"], work)
    run([convert, "preview.png", "-depth", "8", "rgb:preview.rgb"], work)

    vesk = read(os.path.join(work, "vesk.raw"))
    preview = read(os.path.join(work, "preview.rgb"))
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
        got = read(os.path.join(work, f"{fmt}.raw"))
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
    return 0


# The README's recipes: the lines as they stand in README.md (less the
# four spaces of a code block).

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


def in_readme(lines):
    block = textwrap.indent(lines, "    ")
    with open(README, encoding="utf-8") as f:
        if block not in f.read():
            sys.exit(f"README.md does not hold this recipe as a code block:\n{block}")


def shell(lines, work, bindir):
    """Runs the README's lines under sh with the program on the PATH;
    returns what sh printed on standard error."""
    in_readme(lines)
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
    result = run(["sh", "-c", lines], work, env=env)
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
    shell(MAGICK, work, bindir)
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
    const_check = '_Static_assert(_Generic(&splash[0], const unsigned char *: 1, default: 0), "");\n'
    for lines, const in ((HEADER, False), (CONST_HEADER, True)):
        shell(lines, work, bindir)
        with open(os.path.join(work, "const_check.c"), "w") as f:
            f.write('#include "splash.h"\n' + const_check)
        is_const = subprocess.run(["cc", "-std=c11", "-c", "const_check.c", "-o", "const_check.o"],
                                  cwd=work, capture_output=True).returncode == 0
        expect(is_const == const, f"{lines.strip()}: the array is {'' if is_const else 'not '}const")
        run(["cc", "-std=c11", "-Wall", "-Werror", "check.c", "-o", "check"], work)
        got = run([os.path.join(work, "check")], work).stdout
        expect(got == vesk, f"{lines.strip()}: the array does not hold vesk.raw's bytes")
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
    expect(not os.path.exists(os.path.join(work, "vesk.raw")), "a vesk.raw in the current directory")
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
}


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] not in RECIPES):
        sys.exit(f"usage: interop_check.py PROGRAM WORKDIR [{'|'.join(RECIPES)}]")
    program, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if len(sys.argv) == 3:
        status = picture_to_display(program, work)
    else:
        bindir = os.path.join(work, "bin")
        os.makedirs(bindir)
        os.symlink(program, os.path.join(bindir, "dromlish"))
        case = os.path.join(work, "case")
        os.makedirs(case)
        status = RECIPES[sys.argv[3]](case, bindir)
        if status == 0:
            print(f"interop: the README's {sys.argv[3]} recipe gives what it promises")
    if status == 0:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
