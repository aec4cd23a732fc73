#!/usr/bin/env python3
"""Runs the shell blocks of a clone's documentation in the order it is read.

    readme_in_order.py CLONE          run them, from the top of CLONE
    readme_in_order.py --list CLONE   show them, each with its file and line

The documentation is README.md and then each guide its contents list, in
that order (readme_blocks.py). Every shell block runs as it stands in one
bash session started at the top of the clone, so that what one block leaves
(a build, a file, PATH) is there for the next, as for a reader who types
them one after another, the quick start first; the session stops at the first command that fails
(set -e) and names the block. Blocks for the device with the panel are
listed, not run; blocks of other languages (cmd, PowerShell, C, text) are
not shell commands and are left out. This runs every build and test the
documentation names, so it takes as long as they do; standard input is empty, as
in CI.
"""
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_blocks  # noqa: E402


def main():
    args = sys.argv[1:]
    if args[:1] in (["--help"], ["-h"]):
        print(__doc__.strip())
        return 0
    listing = args[:1] == ["--list"]
    if listing:
        args = args[1:]
    if len(args) != 1 or args[0].startswith("-"):
        sys.exit("usage: readme_in_order.py [--list] CLONE  (--help: what it does)")
    clone = os.path.abspath(args[0])
    if not os.path.isfile(os.path.join(clone, "README.md")):
        sys.exit(f"readme_in_order.py: {clone} holds no README.md: give the top of a clone")
    script = ["set -e", f"cd {shlex.quote(clone)}"]
    for path in readme_blocks.documents(clone):
        name = os.path.relpath(path, clone)
        for language, text, line in readme_blocks.blocks(path):
            if listing:
                state = "run" if readme_blocks.runnable(language, text) else "not run"
                print(f"--- {name}:{line} {language}, {state}\n{text}", end="")
                continue
            if not readme_blocks.runnable(language, text):
                if language == "sh":
                    note = f"=== {name}:{line}: for the device, not run"
                    script.append(f"echo {shlex.quote(note)}")
                continue
            script.append(f"echo {shlex.quote(f'=== {name}:{line}')}")
            script.append(text.rstrip("\n"))
    if listing:
        return 0
    script.append("echo '=== every shell block ran'")
    done = subprocess.run(["bash", "-c", "\n".join(script) + "\n"], stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        print(f"readme_in_order: a command failed (status {done.returncode}) in the block "
              "named last above", file=sys.stderr)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())
