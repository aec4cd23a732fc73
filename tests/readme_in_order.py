#!/usr/bin/env python3
"""Runs the shell blocks of a clone's README.md in the order they are read.

    readme_in_order.py CLONE          run them, from the top of CLONE
    readme_in_order.py --list CLONE   show them, each with its line

Every shell block (see readme_blocks.py) runs as it stands in one bash
session started at the top of the clone, so that what one block leaves
(a build, a file, PATH) is there for the next, as for a reader who types
them one after another; the session stops at the first command that fails
(set -e) and names the block. Blocks for the device with the panel are
listed, not run; blocks of other languages (cmd, PowerShell, C, text) are
not shell commands and are left out. This runs every build and test the
README names, so it takes as long as they do; standard input is empty, as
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
    listing = args[:1] == ["--list"]
    if listing:
        args = args[1:]
    if len(args) != 1:
        sys.exit("usage: readme_in_order.py [--list] CLONE")
    clone = os.path.abspath(args[0])
    readme = os.path.join(clone, "README.md")
    script = ["set -e", f"cd {shlex.quote(clone)}"]
    for language, text, line in readme_blocks.blocks(readme):
        if listing:
            state = "run" if readme_blocks.runnable(language, text) else "not run"
            print(f"--- README.md:{line} {language}, {state}\n{text}", end="")
            continue
        if not readme_blocks.runnable(language, text):
            if language == "sh":
                script.append(f"echo {shlex.quote(f'=== README.md:{line}: for the device, not run')}")
            continue
        script.append(f"echo {shlex.quote(f'=== README.md:{line}')}")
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
