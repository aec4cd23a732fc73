#!/usr/bin/env python3
"""Prints the Depends of the .deb that holds PROGRAM, for the Debian architecture ARCH.

usage: deb_depends.py ARCH PROGRAM [LIBRARY_DIR]

dpkg-shlibdeps works it out from the libraries PROGRAM loads, as it does in
a Debian package's own build for ARCH (DEB_HOST_ARCH): from the symbols file
of each library's package, installed by multiarch for another architecture
(libc6:armhf). LIBRARY_DIR, when given, is searched first: the C library of
a cross-compiler (/usr/riscv64-linux-gnu/lib, package libc6-riscv64-cross)
for an architecture whose own C library is not installed here. Its
shlibs file names the architecture (libc6:riscv64 (>= 2.36)): a package
built for that architecture names its dependencies without it, so the
qualifier is stripped. And it asks for its own version (that shlibs file
has no symbols to say more), which refuses every older C library the
program would run on: so the version of libc6 is then the highest GLIBC_
version of the symbols PROGRAM references (objdump -T), as a symbols file
would make it.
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
    depends = re.sub(rf":{re.escape(arch)}(?=[\s,(|]|$)", "", found.group(1))
    if library_dirs:
        needed = highest_glibc_version(program)
        depends, changed = re.subn(r"\blibc6 \(>= [^)]*\)", f"libc6 (>= {needed})", depends)
        if changed != 1:
            sys.exit(f"deb_depends.py: not one libc6 (>= ...) in the Depends of {program}: "
                     f"{depends}")
    print(depends)
    return 0


def highest_glibc_version(program):
    """The highest GLIBC_ version of PROGRAM's dynamic symbols, as "2.34"."""
    done = subprocess.run(["objdump", "-T", program], capture_output=True, text=True)
    versions = set(re.findall(r"\bGLIBC_([0-9]+(?:\.[0-9]+)*)\b", done.stdout))
    if done.returncode != 0 or not versions:
        sys.exit(f"deb_depends.py: objdump -T found no GLIBC_ version in {program}:\n{done.stderr}")
    return max(versions, key=lambda v: tuple(int(n) for n in v.split(".")))


if __name__ == "__main__":
    sys.exit(main())
