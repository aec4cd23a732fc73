#!/usr/bin/env python3
"""Adds a Built-Using field to the control file of a .deb, in place.

usage: deb_built_using.py PACKAGE.deb 'wasi-libc (= VERSION)'

The page's WebAssembly modules link code of wasi-libc statically, and a
Debian package that holds statically linked code of another package names
that package's source and version in Built-Using (Debian policy 7.8); cpack
writes no such field. The control file is put after Depends in
control.tar.gz, every other member and every header field kept; the archive
is compressed again with no time in its gzip header, so the package's bytes
stay those of its sources.
"""

import gzip
import io
import sys
import tarfile

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, date 12, owner 6, group 6, mode 8, size 10, "`\n"
SIZE = slice(48, 58)
CONTROL = b"control.tar.gz"


def with_field(control, field):
    lines = control.decode().splitlines(keepends=True)
    if any(line.startswith("Built-Using:") for line in lines):
        sys.exit("deb_built_using.py: the control file has a Built-Using already")
    at = next(i for i, line in enumerate(lines) if line.startswith("Depends:")) + 1
    while at < len(lines) and lines[at].startswith(" "):
        at += 1
    lines.insert(at, f"Built-Using: {field}\n")
    return "".join(lines).encode()


def new_control_tar(old, field):
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(old)), mode="r:") as tin, \
            tarfile.open(fileobj=out, mode="w:", format=tarfile.GNU_FORMAT) as tout:
        for member in tin.getmembers():
            data = tin.extractfile(member).read() if member.isfile() else None
            if member.name in ("./control", "control"):
                data = with_field(data, field)
                member.size = len(data)
            tout.addfile(member, io.BytesIO(data) if data is not None else None)
    return gzip.compress(out.getvalue(), compresslevel=9, mtime=0)


def main():
    path, field = sys.argv[1:]
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        sys.exit(f"{path}: not an ar archive")
    out = bytearray(MAGIC)
    at = len(MAGIC)
    while at < len(data):
        header = bytearray(data[at:at + HEADER])
        if len(header) < HEADER or header[58:] != b"`\n":
            sys.exit(f"{path}: no member header at byte {at}")
        size = int(header[SIZE])
        body = data[at + HEADER:at + HEADER + size]
        if header[:16].rstrip(b" /") == CONTROL:
            body = new_control_tar(body, field)
            header[SIZE] = str(len(body)).encode().ljust(10)
        out += header + body + (b"\n" if len(body) % 2 else b"")
        at += HEADER + size + size % 2  # members start at even offsets
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
