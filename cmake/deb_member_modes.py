#!/usr/bin/env python3
"""Gives each member of a .deb the mode 0644 that dpkg-deb writes, in place.

usage: deb_member_modes.py PACKAGE.deb

A .deb is an ar archive of debian-binary, control.tar.gz and data.tar.gz.
cpack writes the three as files first and gives each member the mode of its
file, which follows the umask of the build (0664 under umask 0002), and the
package's bytes with it. dpkg reads no member's mode.
"""

import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, date 12, owner 6, group 6, mode 8, size 10, "`\n"
MODE = slice(40, 48)
SIZE = slice(48, 58)


def main():
    (path,) = sys.argv[1:]
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if not data.startswith(MAGIC):
            sys.exit(f"{path}: not an ar archive")
        at = len(MAGIC)
        while at < len(data):
            header = data[at:at + HEADER]
            if len(header) < HEADER or header[58:] != b"`\n":
                sys.exit(f"{path}: no member header at byte {at}")
            data[at + MODE.start:at + MODE.stop] = b"100644  "
            size = int(header[SIZE])
            at += HEADER + size + size % 2  # members start at even offsets
        f.seek(0)
        f.write(data)


if __name__ == "__main__":
    main()
