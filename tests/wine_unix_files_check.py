#!/usr/bin/env python3
"""The Windows program among the Unix files that Wine shows it.

    wine_unix_files_check.py WINE_RUN PROGRAM WORKDIR

Under Wine every drive letter is a folder of the Unix tree: Z: is the root,
C: the prefix's drive_c, so one file can be reached by two drive letters
(which Wine gives two volume serial numbers), and a FIFO or a device can
stand in a folder as a file does. Each case lays such a thing down in a
fresh directory, runs the program there under WINE_RUN with one argument,
and checks its status, its standard error and what "vesk.raw" is after it:
the input that is "vesk.raw" is refused with code 11 before anything is
opened (so a FIFO never makes the run wait for a reader or a writer), and
"vesk.raw" stays what it was. A run that outlives RUN_SECONDS counts as a
hang.
"""
import os
import shutil
import stat
import subprocess
import sys
import uuid

RUN_SECONDS = 30
OLD = b"older output: its bytes must stay"
REFUSED = (1, b"Hardcore exit, any error: 11\r\n")


def drive_c():
    """The Unix folder that Wine shows as C:, as cmake/wine-run.sh picks the prefix."""
    prefix = os.environ.get("WINEPREFIX") or os.environ.get("DROMLISH_WINEPREFIX") or \
        os.path.expanduser("~/.wine-dromlish")
    return os.path.join(prefix, "drive_c")


def windows_path_on_z(path):
    """The Unix path as drive Z: names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def regular_output(work):
    with open(os.path.join(work, "vesk.raw"), "wb") as f:
        f.write(OLD)


def still_old(work):
    with open(os.path.join(work, "vesk.raw"), "rb") as f:
        return None if f.read() == OLD else "vesk.raw was changed"


def still_a_fifo(work):
    mode = os.lstat(os.path.join(work, "vesk.raw")).st_mode
    return None if stat.S_ISFIFO(mode) else "vesk.raw is no longer a FIFO"


def still_a_link_to(target):
    def check(work):
        path = os.path.join(work, "vesk.raw")
        if not os.path.islink(path) or os.readlink(path) != target:
            return f"vesk.raw is no longer a link to {target}"
        return None
    return check


# Each case: its name, what it lays down in the working directory (returns
# the argument and what to remove afterwards outside the directory), and
# how "vesk.raw" must be found after the run.
def hard_link_on_drive_c(work):
    # One file by two drive letters: the hard link in C:, "vesk.raw" in Z:.
    regular_output(work)
    name = f"dromlish-{uuid.uuid4().hex}.dat"
    link = os.path.join(drive_c(), name)
    try:
        os.link(os.path.join(work, "vesk.raw"), link)
    except OSError as e:
        return None, [], f"no hard link from {drive_c()} to {work}: {e.strerror}"
    return "C:\\" + name, [link], None


def output_by_drive_z(work):
    regular_output(work)
    return windows_path_on_z(os.path.join(work, "vesk.raw")), [], None


def fifo_named(argument):
    def lay(work):
        os.mkfifo(os.path.join(work, "vesk.raw"))
        return argument, [], None
    return lay


def output_a_link_to_the_null_device(work):
    os.symlink("/dev/null", os.path.join(work, "vesk.raw"))
    return "/dev/null", [], None


def output_a_link_to_a_fifo_given_as_input(work):
    os.mkfifo(os.path.join(work, "f"))
    os.symlink("f", os.path.join(work, "vesk.raw"))
    return "f", [], None


CASES = [
    ("hard_link_on_another_drive_letter", hard_link_on_drive_c, still_old),
    ("the_output_by_another_drive_letter", output_by_drive_z, still_old),
    ("fifo_named_as_the_input", fifo_named("vesk.raw"), still_a_fifo),
    ("fifo_named_in_capitals", fifo_named("VESK.RAW"), still_a_fifo),
    ("fifo_matched_by_a_pattern", fifo_named("vesk*"), still_a_fifo),
    ("output_a_link_to_the_null_device_given_as_input", output_a_link_to_the_null_device,
     still_a_link_to("/dev/null")),
    ("output_a_link_to_a_fifo_given_as_input", output_a_link_to_a_fifo_given_as_input,
     still_a_link_to("f")),
]


def run_case(wine_run, program, work, case):
    name, lay, check = case
    run_dir = os.path.join(work, name)
    os.makedirs(run_dir)
    argument, extra, skip = lay(run_dir)
    if skip:
        return f"skipped: {skip}"
    try:
        try:
            result = subprocess.run([wine_run, program, argument], cwd=run_dir,
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            # A FIFO the run hangs on is opened once to let it go.
            for fifo in ("vesk.raw", "f"):
                path = os.path.join(run_dir, fifo)
                if os.path.exists(path) and not os.path.isfile(path):
                    try:
                        os.close(os.open(path, os.O_RDWR | os.O_NONBLOCK))
                    except OSError:
                        pass
            return f"hang: still running after {RUN_SECONDS} s, killed"
        faults = []
        if (result.returncode, result.stderr) != REFUSED:
            faults.append(f"status {result.returncode}, stderr {result.stderr!r}, expected "
                          f"status {REFUSED[0]}, stderr {REFUSED[1]!r}")
        fault = check(run_dir)
        if fault:
            faults.append(fault)
        return "; ".join(faults) or None
    finally:
        for path in extra:
            os.unlink(path)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: wine_unix_files_check.py WINE_RUN PROGRAM WORKDIR")
    wine_run, program, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failed = 0
    for case in CASES:
        fault = run_case(wine_run, program, work, case)
        print(f"{case[0]}: {fault or 'ok'}", flush=True)
        failed += fault is not None and not fault.startswith("skipped")
    if failed:
        print(f"{failed} of {len(CASES)} cases failed")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
