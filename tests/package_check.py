#!/usr/bin/env python3
"""Unpacks a package as its user would and runs the program in it.

usage: package_check.py [--without-page] [--architecture ARCH] deb PACKAGE.deb SAMPLE [EMULATOR...]
       package_check.py [--without-page] zip PACKAGE.zip SAMPLE WINE_RUNNER

The .deb is unpacked with dpkg-deb -x and must hold the program, the
compressed manual page and changelog and the copyright file, and declare
its library dependencies as a package of its architecture does (no
architecture qualifier such as libc6:armhf) and, when given, the
Architecture ARCH; a board's program runs under EMULATOR (qemu-arm -L
...). The .zip must hold the program and its three text
files at its top, and nothing else but the page in web/; the texts written
for Windows: CR LF line ends; the README what the folder holds (web\ among
it where the page is) and the Windows guide before the README; the manual in
plain ASCII with its examples for cmd and nothing of POSIX shells (no
/dev/null, no ulimit, no pattern in single quotes, which cmd hands on). Both carry the page in the browser
(in /usr/share/dromlish/web/ of the .deb), whole, with both kernel modules,
under 150 KB; with --without-page (a build without the WebAssembly
toolchain) neither holds any of it. The packaged program is stripped (no
symbol table, no debugging sections, and in the .deb no .comment, as
dh_strip leaves it); it then converts SAMPLE (the .exe
under WINE_RUNNER) and its vesk.raw must match the pixels of SAMPLE,
worked out here. Exit status 77 when dpkg-deb, the emulator or Wine is
missing.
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

SKIP = 77

DEB_FILES = [
    "usr/bin/dromlish",
    "usr/share/man/man1/dromlish.1.gz",
    "usr/share/doc/dromlish/copyright",
    "usr/share/doc/dromlish/changelog.gz",
]
WEB_FILES = ["index.html", "style.css", "load.js", "page_modules.js", "kernel_modules.js"]
WEB_LIMIT = 150 * 1024
DEB_PAGE = "usr/share/dromlish/web"
ZIP_FILES = {"dromlish.exe", "README.txt", "LICENSE.txt", "MANUAL.txt"}


def page_files(folder, page):
    """The page's files in folder, when the package is to carry the page."""
    return [f"{folder}/{f}" for f in WEB_FILES] if page else []


# Where the .deb says where its page is.
DEB_PAGE_NOTE = "usr/share/doc/dromlish/README.Debian"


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


def check_deb(package, work, page, architecture, emulator):
    if shutil.which("dpkg-deb") is None:
        print("SKIP: dpkg-deb not found")
        return None
    if emulator and shutil.which(emulator[0]) is None:
        print(f"SKIP: {emulator[0]} not found")
        return None
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    missing = [f for f in DEB_FILES + page_files(DEB_PAGE, page) + ([DEB_PAGE_NOTE] if page else [])
               if not os.path.isfile(os.path.join(root, f))]
    if missing:
        sys.exit(f"{package} lacks {', '.join(missing)}")
    fields = subprocess.run(["dpkg-deb", "-f", package, "Architecture", "Depends"], check=True,
                            capture_output=True, text=True).stdout
    found = dict(re.findall(r"^(\w+): (.*)$", fields, re.MULTILINE))
    depends = found.get("Depends", "")
    if "libc6" not in depends:
        sys.exit(f"{package}: Depends does not name the C library: {depends!r}")
    if ":" in depends:
        sys.exit(f"{package}: Depends names an architecture: {depends!r}")
    if architecture is not None and found.get("Architecture") != architecture:
        sys.exit(f"{package}: Architecture {found.get('Architecture')!r}, not {architecture!r}")
    if page:
        check_page(package, os.path.join(root, DEB_PAGE))
    elif os.path.exists(os.path.join(root, os.path.dirname(DEB_PAGE))):
        sys.exit(f"{package} holds {os.path.dirname(DEB_PAGE)}, made without the page")
    program = os.path.join(root, "usr/bin/dromlish")
    check_stripped(package, program)
    return [*emulator, program]


def windows_text_faults(name, data, page):
    """What keeps a text of the .zip from reading right in Notepad, or from
    being written for Windows; empty when nothing does."""
    faults = []
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        faults.append("a line end that is not CR LF")
    if not data.endswith(b"\r\n"):
        faults.append("no line end after the last line")
    text = data.decode("utf-8-sig", errors="replace")
    lines = text.split("\r\n")
    if any(line.lstrip().startswith("convert ") for line in lines[:_windows_part_end(name, lines)]):
        faults.append("an example that starts with convert in its Windows part")
    if name == "LICENSE.txt":
        return faults
    if name == "README.txt":
        if not data.startswith(b"\xef\xbb\xbfdromlish for Windows\r\n"):
            faults.append("no UTF-8 mark and Windows title at its start")
        if not 0 < text.find("\r\n# On Windows\r\n") < text.find("\r\n# dromlish\r\n"):
            faults.append("the Windows guide not before the README")
        for recipe in ("```bat", "```powershell", "magick photo.png"):
            if recipe not in text:
                faults.append(f"no {recipe}")
        head = text[:text.find("# On Windows")]
        if ("    web\\ " in head) != page:
            faults.append("web\\ listed in what the folder holds" if not page
                          else "no web\\ in what the folder holds")
    else:
        if any(b > 127 for b in data):
            faults.append("bytes that are not ASCII")
        for wanted in ("2 x floor(n / 3)", "magick photo.png", "for %%f in (pics\\*.dat)"):
            if wanted not in text:
                faults.append(f"no {wanted!r}")
        for posix in ("/dev/null", "ulimit", "'*.dat'"):
            if posix in text:
                faults.append(f"{posix!r}, which is no Windows'")
    return faults


def _windows_part_end(name, lines):
    """Where the part written for Windows ends: the README follows the
    Windows guide; the manual is for Windows throughout."""
    if name == "README.txt" and "# dromlish" in lines:
        return lines.index("# dromlish")
    return len(lines)


def check_zip(package, work, runner, page):
    if shutil.which("wine") is None:
        print("SKIP: wine not found")
        return None
    with zipfile.ZipFile(package) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        wanted = ZIP_FILES | set(page_files("web", page))
        if names != wanted:
            sys.exit(f"{package} holds {sorted(names)}, not {sorted(wanted)}")
        for name in ("README.txt", "MANUAL.txt", "LICENSE.txt"):
            faults = windows_text_faults(name, z.read(name), page)
            if faults:
                sys.exit(f"{package}: {name} has {'; '.join(faults)}")
        z.extractall(os.path.join(work, "unzipped"))
    if page:
        check_page(package, os.path.join(work, "unzipped", "web"))
    program = os.path.join(work, "unzipped", "dromlish.exe")
    check_stripped(package, program)
    return [runner, program]


def main():
    args = sys.argv[1:]
    page = "--without-page" not in args
    if not page:
        args.remove("--without-page")
    architecture = None
    if args[0] == "--architecture":
        architecture = args[1]
        args = args[2:]
    kind, package, sample = args[:3]
    with tempfile.TemporaryDirectory() as work:
        if kind == "deb":
            command = check_deb(package, work, page, architecture, args[3:])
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
    print(f"{package}: unpacked, converted {sample} correctly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
