#!/usr/bin/env python3
"""Prints the Depends of the .deb that holds PROGRAM, for the Debian architecture ARCH.

usage: deb_depends.py ARCH PROGRAM [LIBRARY_DIR]

dpkg-shlibdeps works it out from the libraries PROGRAM loads, as it does in
a Debian package's own build for ARCH (DEB_HOST_ARCH): from the symbols file
of each library's package, installed by multiarch for another architecture
(libc6:armhf). LIBRARY_DIR, when given, is searched first: the C library of
a cross-compiler (/usr/riscv64-linux-gnu/lib, package libc6-riscv64-cross)
for an architecture whose own C library cannot be installed here. Its
shlibs file names the architecture (libc6:riscv64 (>= 2.36)): a package
built for that architecture names its dependencies without it, so the
qualifier is stripped.
"""

import os
import re
import subprocess
import sys
import tempfile


def main():
    arch, program, *library_dirs = sys.argv[1:]
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory() as work:
        # dpkg-shlibdeps runs where a source package's debian/control is.
        os.mkdir(os.path.join(work, "debian"))
        open(os.path.join(work, "debian", "control"), "w").close()
        done = subprocess.run(["dpkg-shlibdeps", "-O", *(f"-l{d}" for d in library_dirs),
                               "-e", program],
                              cwd=work, env=dict(os.environ, DEB_HOST_ARCH=arch, LC_ALL="C"),
                              capture_output=True, text=True)
    found = re.search(r"^shlibs:Depends=(.*)$", done.stdout, re.MULTILINE)
    if done.returncode != 0 or not found:
        sys.exit(f"dpkg-shlibdeps for {arch} found no Depends of {program}:\n{done.stderr}")
    print(re.sub(rf":{re.escape(arch)}(?=[\s,(|]|$)", "", found.group(1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
