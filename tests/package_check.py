#!/usr/bin/env python3
"""Unpacks a package as its user would and runs the program in it.

usage: package_check.py [--without-page] [--architecture ARCH] [--maintainer WHO]
                        deb PACKAGE.deb SAMPLE [EMULATOR...]
       package_check.py [--without-page] zip PACKAGE.zip SAMPLE WINE_RUNNER
       package_check.py readme PACKAGE.zip WINE_RUNNER

The .deb is unpacked with dpkg-deb -x and must hold the program, the
compressed manual page and changelog, the copyright file and README.Debian,
and declare its library dependencies as a package of its architecture does
(no architecture qualifier such as libc6:armhf), libc6 of the highest
GLIBC_ version the program references (objdump -T), no older and no newer,
and, where the page ships, Built-Using of this machine's wasi-libc and its
licence in the copyright file (none without the page); and, when given,
the Architecture ARCH and the Maintainer WHO; a board's program runs under
EMULATOR (qemu-arm -L ...). The .zip must hold the program and its texts at
its top, the guides in guides/ and nothing else but the page in web/. What
the texts must be (the guides in both, the README and manual written for
Windows in the zips, no page named where there is none) is package_docs.py's.
Both carry the page in the browser (in /usr/share/dromlish/web/ of the
.deb), whole, with both kernel modules, at most 170,000 bytes; with --without-page
(a build without the WebAssembly toolchain) neither holds any of it. The
packaged program is stripped (no symbol table, no debugging sections, and
in the .deb no .comment, as dh_strip leaves it); it then converts SAMPLE
(the .exe under WINE_RUNNER) and its vesk.raw must match the pixels of
SAMPLE, worked out here.

readme: the commands of the zip's README.txt for the command prompt (its
"A first conversion", but for PowerShell's) run in the unzipped folder
under Wine's cmd, a line that starts with magick on this host with the same
words (Wine has no ImageMagick); the picture they make must come out of
the program as vesk.raw, of the size the README gives, and cmd must show
status 0 and the file.

Exit status 77 when dpkg-deb, the emulator, Wine or ImageMagick is missing.
"""

import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import package_docs
from tools import tool

SKIP = 77

DEB_FILES = [
    "usr/bin/dromlish",
    "usr/share/man/man1/dromlish.1.gz",
    "usr/share/doc/dromlish/copyright",
    "usr/share/doc/dromlish/changelog.gz",
    "usr/share/doc/dromlish/README.Debian",
]
WEB_FILES = ["index.html", "style.css", "load.js", "page_modules.js", "kernel_modules.js"]
WEB_LIMIT = 170000
DEB_PAGE = "usr/share/dromlish/web"


def page_files(folder, page):
    """The page's files in folder, when the package is to carry the page."""
    return [f"{folder}/{f}" for f in WEB_FILES] if page else []


def check_page(package, folder):
    """The page's files in folder: both kernel modules embedded, under the limit."""
    size = sum(os.path.getsize(os.path.join(folder, f)) for f in WEB_FILES)
    if size > WEB_LIMIT:
        sys.exit(f"{package}: the page takes {size} bytes, more than {WEB_LIMIT}")
    with open(os.path.join(folder, "kernel_modules.js")) as f:
        modules = re.findall(r'(scalar|simd): "([A-Za-z0-9+/=]+)"', f.read())
    if sorted(name for name, _ in modules) != ["scalar", "simd"] or \
            any(not base64.b64decode(text).startswith(b"\0asm") for _, text in modules):
        sys.exit(f"{package}: kernel_modules.js does not hold the two kernel modules")


def _c_string(data, at):
    return data[at:data.index(b"\0", at)].decode(errors="replace")


def _elf_sections(data):
    """The section names."""
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    word = order + ("Q" if wide else "I")
    table = struct.unpack_from(word, data, 0x28 if wide else 0x20)[0]
    size, count, names_index = struct.unpack_from(order + "HHH", data, 0x3A if wide else 0x2E)
    offset_at = 0x18 if wide else 0x10
    names = struct.unpack_from(word, data, table + names_index * size + offset_at)[0]
    return [_c_string(data, names + struct.unpack_from(order + "I", data, table + i * size)[0])
            for i in range(count)]


def _pe_sections(data):
    """The section names, and whether a COFF symbol table is left."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, _, symbols, symbol_count, optional = struct.unpack_from("<HIIIH", data, pe + 6)
    strings = symbols + 18 * symbol_count  # long names: "/offset" into the table after the symbols
    table = pe + 24 + optional
    names = []
    for i in range(count):
        name = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode(errors="replace")
        if name.startswith("/") and symbols:
            name = _c_string(data, strings + int(name[1:]))
        names.append(name)
    return names, symbol_count > 0


def unstripped_parts(path):
    """What strip would take out of the program at path (ELF or PE): its
    symbol table and debugging sections, and of an ELF program what dh_strip
    takes too (.comment, .note); empty when it is stripped."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\x7fELF"):
        names, coff_symbols = _elf_sections(data), False
    else:
        names, coff_symbols = _pe_sections(data)
    left = [n for n in names if n in (".symtab", ".comment", ".note") or
            n.startswith((".debug", ".zdebug"))]
    if coff_symbols:
        left.append("a symbol table")
    return left


def check_stripped(package, program):
    left = unstripped_parts(program)
    if left:
        sys.exit(f"{package}: {os.path.basename(program)} is not stripped: {', '.join(left)}")


def rgb565_be(data):
    out = bytearray()
    for i in range(0, len(data) - len(data) % 3, 3):
        b, g, r = data[i], data[i + 1], data[i + 2]
        v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
        out += bytes((v >> 8, v & 0xFF))
    return bytes(out)


def convert(command, sample, work):
    """Runs command on a copy of sample in work; returns vesk.raw's bytes."""
    shutil.copy(sample, os.path.join(work, "sample.dat"))
    done = subprocess.run([*command, "sample.dat"], cwd=work, capture_output=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} sample.dat: status {done.returncode}\n"
                 f"{done.stdout.decode(errors='replace')}{done.stderr.decode(errors='replace')}")
    with open(os.path.join(work, "vesk.raw"), "rb") as f:
        return f.read()


def check_deb(package, work, page, architecture, maintainer, emulator):
    if shutil.which("dpkg-deb") is None:
        print("SKIP: dpkg-deb not found")
        return None
    if emulator and shutil.which(emulator[0]) is None:
        print(f"SKIP: {emulator[0]} not found")
        return None
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    missing = [f for f in DEB_FILES + page_files(DEB_PAGE, page)
               if not os.path.isfile(os.path.join(root, f))]
    if missing:
        sys.exit(f"{package} lacks {', '.join(missing)}")
    faults = package_docs.deb_faults(root, page)
    if faults:
        sys.exit(f"{package}:\n  " + "\n  ".join(faults))
    fields = subprocess.run(["dpkg-deb", "-f", package, "Architecture", "Depends", "Maintainer",
                             "Built-Using"],
                            check=True, capture_output=True, text=True).stdout
    found = dict(re.findall(r"^([\w-]+): (.*)$", fields, re.MULTILINE))
    depends = found.get("Depends", "")
    if "libc6" not in depends:
        sys.exit(f"{package}: Depends does not name the C library: {depends!r}")
    if ":" in depends:
        sys.exit(f"{package}: Depends names an architecture: {depends!r}")
    program = os.path.join(root, "usr/bin/dromlish")
    needed = highest_glibc_version(program)
    libc6 = re.search(r"\blibc6 \(>= ([0-9.]+)\)", depends)
    if not libc6 or libc6.group(1) != needed:
        sys.exit(f"{package}: Depends {depends!r}, but the program needs GLIBC_{needed} at most "
                 f"(objdump -T): it must ask for libc6 (>= {needed}), no older, no newer")
    check_built_using(package, root, page, found.get("Built-Using"))
    if architecture is not None and found.get("Architecture") != architecture:
        sys.exit(f"{package}: Architecture {found.get('Architecture')!r}, not {architecture!r}")
    if maintainer is not None and found.get("Maintainer") != maintainer:
        sys.exit(f"{package}: Maintainer {found.get('Maintainer')!r}, not {maintainer!r}")
    if page:
        check_page(package, os.path.join(root, DEB_PAGE))
    elif os.path.exists(os.path.join(root, os.path.dirname(DEB_PAGE))):
        sys.exit(f"{package} holds {os.path.dirname(DEB_PAGE)}, made without the page")
    check_stripped(package, program)
    return [*emulator, program]


def highest_glibc_version(program):
    """The highest GLIBC_ version among the program's dynamic symbols."""
    symbols = subprocess.run(["objdump", "-T", program],
                             check=True, capture_output=True, text=True).stdout
    versions = set(re.findall(r"\bGLIBC_([0-9]+(?:\.[0-9]+)*)\b", symbols))
    if not versions:
        sys.exit(f"{program}: objdump -T shows no GLIBC_ version")
    return max(versions, key=lambda v: tuple(int(n) for n in v.split(".")))


def check_built_using(package, root, page, built_using):
    """With the page, which links wasi-libc's memcpy: Built-Using names this
    machine's wasi-libc, the copyright file its licence. Without it, neither."""
    with open(os.path.join(root, "usr/share/doc/dromlish/copyright")) as f:
        copyright_text = f.read()
    if not page:
        if built_using is not None or "wasi-libc" in copyright_text:
            sys.exit(f"{package}: made without the page, names wasi-libc")
        return
    wasi = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} (= ${source:Version})",
                           "wasi-libc"], check=True, capture_output=True, text=True).stdout
    if built_using != wasi:
        sys.exit(f"{package}: Built-Using {built_using!r}, not {wasi!r}")
    paragraph = re.search(r"^Files: web/kernel/\*\n(?:[ \w].*\n)*", copyright_text, re.MULTILINE)
    if not paragraph or "wasi-libc" not in paragraph.group(0) or \
            "\nLicense: Expat\n" not in paragraph.group(0):
        sys.exit(f"{package}: the copyright file names no licence for wasi-libc's memcpy")


def check_zip(package, work, runner, page):
    if shutil.which("wine") is None:
        print("SKIP: wine not found")
        return None
    with zipfile.ZipFile(package) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        web = {n for n in names if n.startswith("web/")}
        if web != set(page_files("web", page)):
            sys.exit(f"{package} holds {sorted(web)} in web/, not {page_files('web', page)}")
        others = names - web - package_docs.ZIP_TOP
        if any(not n.startswith("guides/") for n in others):
            sys.exit(f"{package} holds {sorted(others)} beside its program, texts and guides")
        faults = package_docs.zip_faults(z, page)
        z.extractall(os.path.join(work, "unzipped"))
    faults += package_docs.zip_link_faults(os.path.join(work, "unzipped"))
    if faults:
        sys.exit(f"{package}:\n  " + "\n  ".join(faults))
    if page:
        check_page(package, os.path.join(work, "unzipped", "web"))
    program = os.path.join(work, "unzipped", "dromlish.exe")
    check_stripped(package, program)
    return [runner, program]


def readme_commands(text):
    """The lines of README.txt's "A first conversion" for the command
    prompt: its indented blocks, in order, but the one for PowerShell."""
    if "\nA first conversion\n" not in text:
        sys.exit("README.txt has no section \"A first conversion\"")
    section = text.split("\nA first conversion\n", 1)[1].split("\n\n\n", 1)[0]
    lines, intro = [], ""
    for paragraph in section.split("\n\n"):
        if not paragraph.startswith("    "):
            intro = paragraph
        elif "PowerShell" not in intro:
            lines += [line[4:] for line in paragraph.split("\n")]
    return lines


def check_readme(package, work, runner):
    if shutil.which("wine") is None:
        print("SKIP: wine not found")
        return SKIP
    magick = tool("magick", "-version", "ImageMagick") or tool("convert", "-version", "ImageMagick")
    if magick is None:
        print("SKIP: ImageMagick not found")
        return SKIP
    folder = os.path.join(work, "unzipped")
    with zipfile.ZipFile(package) as z:
        z.extractall(folder)
        text = z.read("README.txt").decode().replace("\r\n", "\n")
    shown, batch = [], []

    def run_batch():
        if not batch:
            return
        with open(os.path.join(folder, "readme.bat"), "wb") as f:
            f.write(("\r\n".join(batch) + "\r\n").encode())
        batch.clear()
        done = subprocess.run([runner, "cmd", "/c", "readme.bat"], cwd=folder, capture_output=True,
                              stdin=subprocess.DEVNULL)
        shown.append(done.stdout.decode(errors="replace").replace("\r\n", "\n"))

    commands = readme_commands(text)
    for line in commands:
        if line.startswith("magick "):
            run_batch()
            done = subprocess.run([magick, *line.split()[1:]], cwd=folder, capture_output=True)
            if done.returncode != 0:
                sys.exit(f"{line}: status {done.returncode}\n"
                         f"{done.stderr.decode(errors='replace')}")
        else:
            batch.append(line)
    run_batch()
    out = "".join(shown)
    faults = []
    if not any(line.startswith("dromlish ") for line in commands):
        faults.append("no command prompt line runs dromlish")
    with open(os.path.join(folder, "photo.dat"), "rb") as f:
        expected = rgb565_be(f.read())
    vesk = os.path.join(folder, "vesk.raw")
    got = open(vesk, "rb").read() if os.path.exists(vesk) else None
    if got != expected:
        faults.append("vesk.raw is not photo.dat converted")
    size = re.search(r"\(([\d,]+)\s+for\s+the\s+rose\)", text)
    if size is None or got is None or int(size.group(1).replace(",", "")) != len(got):
        faults.append(f"the size the README gives is not vesk.raw's ({len(got or b'')} bytes)")
    if not (any(line.strip() == "0" for line in out.splitlines()) and "vesk.raw" in out):
        faults.append(f"cmd did not show status 0 and the file: {out!r}")
    if faults:
        sys.exit(f"{package}: README.txt's commands under cmd:\n  " + "\n  ".join(faults))
    print(f"{package}: README.txt's {len(commands)} command prompt lines run as they stand")
    return 0


def main():
    args = sys.argv[1:]
    options = {"--architecture": None, "--maintainer": None}
    page = True
    while args and args[0].startswith("--"):
        if args[0] == "--without-page":
            page = False
            args = args[1:]
        else:
            options[args[0]] = args[1]
            args = args[2:]
    kind, package = args[:2]
    with tempfile.TemporaryDirectory() as work:
        if kind == "readme":
            return check_readme(package, work, args[2])
        sample = args[2]
        if kind == "deb":
            command = check_deb(package, work, page, options["--architecture"],
                                options["--maintainer"], args[3:])
        else:
            command = check_zip(package, work, args[3], page)
        if command is None:
            return SKIP
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir)
        with open(sample, "rb") as f:
            expected = rgb565_be(f.read())
        got = convert(command, sample, run_dir)
        if got != expected:
            sys.exit(f"{package}: vesk.raw of {sample} differs from the expected pixels "
                     f"({len(got)} bytes, {len(expected)} expected)")
    print(f"{package}: unpacked, texts as they must be, converted {sample} correctly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
