#!/usr/bin/env python3
"""A plain install puts what its manual names where the manual names it.

    install_check.py [--with-page] CMAKE BUILD_DIR WORKDIR GROFF

Installs the build (cmake --install BUILD_DIR --prefix, into a prefix under
WORKDIR with a hyphen in its name, other than the one the build was
configured with, as the README's install into ~/.local is) and reads the
installed manual page as man shows it (GROFF -Tutf8): the guides must be
named by their installed paths, written so that they can be copied (ASCII
hyphens), and be there, every link between them resolving; the page in the
browser, which a plain install leaves out, must not be named. --with-page:
a build with DROMLISH_PAGE, whose install puts the page in
PREFIX/share/dromlish/web as the build made it (BUILD_DIR/web-page), byte
for byte, and whose manual names it there. The install
is of the default component only, so that the build's install_manifest.txt
stays the user's. Then the lines of docs/install.md that remove the install
run as they stand, with HOME the folder above the prefix (they remove
~/.local's): nothing of the install may be left, not even its folders.
"""
import os
import re
import shutil
import subprocess
import sys

import package_docs
import readme_blocks

# A line of install.md's block that removes what cmake --install put.
REMOVE_LINE = 'rm -rf "$prefix/share/doc/dromlish" "$prefix/share/dromlish"\n'


def page_faults(built, installed, manual):
    """The page installed as built, named by the manual where it is."""
    faults = []
    if os.path.join(installed, "index.html") not in manual:
        faults.append(f"the manual does not name {installed}/index.html")
    names = sorted(os.listdir(built)) if os.path.isdir(built) else []
    if not names:
        return faults + [f"the build made no page in {built}"]
    there = sorted(os.listdir(installed)) if os.path.isdir(installed) else []
    if there != names:
        return faults + [f"the install put {there} in {installed}, not the build's {names}"]
    for name in names:
        with open(os.path.join(built, name), "rb") as a, \
                open(os.path.join(installed, name), "rb") as b:
            if a.read() != b.read():
                faults.append(f"{installed}/{name} differs from the build's")
    return faults


def main():
    args = sys.argv[1:]
    with_page = args[:1] == ["--with-page"]
    if with_page:
        args = args[1:]
    if len(args) != 4:
        sys.exit(__doc__.strip())
    cmake, build, work, groff = args
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(os.path.abspath(work), "a-home")
    prefix = os.path.join(home, ".local")
    subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "Unspecified"],
                   check=True, capture_output=True)
    docdir = os.path.join(prefix, "share", "doc", "dromlish")
    with open(os.path.join(prefix, "share", "man", "man1", "dromlish.1"), "rb") as f:
        manual = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", "-rLL=2000n", "-rHY=0"],
                                input=f.read(), check=True, capture_output=True).stdout.decode()
    faults = []
    for path in (docdir + "/", docdir + "/docs/recipes.md"):
        if path not in manual:
            faults.append(f"the manual does not name {path}")
        if not os.path.exists(path):
            faults.append(f"the install put no {path}")
    for path in sorted(set(re.findall(re.escape(prefix) + r"[^\s)]*\w/?", manual))):
        if not os.path.exists(path):
            faults.append(f"the manual names {path}, which the install did not put")
    page = os.path.join(prefix, "share", "dromlish", "web")
    if with_page:
        faults += page_faults(os.path.join(build, "web-page"), page, manual)
    elif "index.html" in manual:
        faults.append("the manual names the page in the browser, which a plain install leaves out")
    if os.path.isdir(docdir):
        guides = [os.path.relpath(os.path.join(d, f), docdir)
                  for d, _, files in os.walk(docdir) for f in files if f.endswith(".md")]
        faults += package_docs.link_faults(docdir, sorted(guides))
    if faults:
        sys.exit("\n".join(faults))
    remove = readme_blocks.holding(REMOVE_LINE, "sh")
    if remove is None:
        sys.exit("the documentation has no block that removes the install")
    subprocess.run(["sh", "-ec", remove], env=dict(os.environ, HOME=home), check=True)
    if os.path.exists(prefix):
        left = [os.path.join(d, f) for d, dirs, files in os.walk(prefix) for f in dirs + files]
        sys.exit(f"the removal lines left {prefix}: {left or 'empty'}")
    shutil.rmtree(work, ignore_errors=True)
    print(f"installed into {prefix}: the manual names the guides where they are")
    return 0


if __name__ == "__main__":
    sys.exit(main())
