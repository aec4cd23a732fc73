"""What the test and picture scripts share: finding a tool, running a command.

    from tools import tool, run
"""
import shutil
import subprocess
import sys


def tool(name, version_arg, marker):
    """The path of `name` on PATH when its version text (`name version_arg`)
    holds `marker`, so that a namesake is not taken for it; else None."""
    path = shutil.which(name)
    if not path:
        return None
    try:
        out = subprocess.run([path, version_arg], capture_output=True, text=True).stdout
    except OSError:
        return None
    return path if marker in out else None


def run(argv, cwd, stdin=None, env=None):
    """Runs argv in cwd and returns its CompletedProcess (output captured);
    a command that fails ends the script with its status and messages."""
    result = subprocess.run(argv, cwd=cwd, input=stdin, capture_output=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({result.returncode}): "
                 f"{result.stderr.decode(errors='replace')}")
    return result
