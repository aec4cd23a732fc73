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
"vesk.raw" stays what it was; what only looks like it converts. A run that
outlives RUN_SECONDS counts as a hang. The cases that need a block device
or file systems of their own skip where this process may not make them
(root, losetup, mount).
"""
import os
import select
import shutil
import stat
import subprocess
import sys
import threading
import time
import uuid

RUN_SECONDS = 30
OLD = b"older output: its bytes must stay"
REFUSED = (1, b"Hardcore exit, any error: 11\r\n")
CONVERTED = (0, b"")
INPUT = bytes((i * 7 + 3) & 0xFF for i in range(3000))


def pack(data):
    """The program's conversion, one pixel at a time."""
    out = bytearray()
    for i in range(0, len(data) - len(data) % 3, 3):
        b, g, r = data[i], data[i + 1], data[i + 2]
        out += bytes(((r & 0xF8) | (g >> 5), ((g >> 2) & 7) << 5 | (b >> 3)))
    return bytes(out)


def drive_c():
    """The Unix folder that Wine shows as C:, as cmake/wine-run.sh picks the prefix."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    prefix = os.environ.get("WINEPREFIX") or os.environ.get("DROMLISH_WINEPREFIX") or \
        os.path.join(root, "build", "wine-prefix")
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


def holds_the_conversion(work):
    with open(os.path.join(work, "vesk.raw"), "rb") as f:
        return None if f.read() == pack(INPUT) else "vesk.raw is not the input's conversion"


def quietly(*argv):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)


# Each case: its name, what it lays down in the working directory (returns
# the argument, what to undo afterwards as a list of functions, and a
# reason to skip or None), the status and standard error the run must end
# with, and how "vesk.raw" must be found after it.
def hard_link_on_drive_c(work):
    # One file by two drive letters: the hard link in C:, "vesk.raw" in Z:.
    regular_output(work)
    name = f"dromlish-{uuid.uuid4().hex}.dat"
    link = os.path.join(drive_c(), name)
    try:
        os.link(os.path.join(work, "vesk.raw"), link)
    except OSError as e:
        return None, [], f"no hard link from {drive_c()} to {work}: {e.strerror}"
    return "C:\\" + name, [lambda: os.unlink(link)], None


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


# A FIFO given as the input, with a writer waiting for its reader, where
# the FIFO lists as "vesk.raw" does: both 0 bytes, and (the times forced
# equal) the same times. Nothing in the listings tells them apart, and
# opening the FIFO to ask its identity would take the reader's place, so
# that the writer's bytes go nowhere: neither may be opened. Afterwards a
# reader of the test's own must get every byte the writer wrote. `output`
# is what "vesk.raw" is: an empty file, or a FIFO of its own.
FORCED_TIME = 1600000000
WRITER_SECONDS = 10


def fifo_input_listed_as_the_output(output):
    def lay(work):
        fifo = os.path.join(work, "p")
        os.mkfifo(fifo)
        vesk = os.path.join(work, "vesk.raw")
        if output == "fifo":
            os.mkfifo(vesk)
        else:
            open(vesk, "wb").close()
        for path in (fifo, vesk):
            os.utime(path, (FORCED_TIME, FORCED_TIME))
        writer = threading.Thread(target=write_to_fifo, args=(fifo,), daemon=True)
        writer.start()
        return "p", [lambda: let_the_writer_go(fifo, writer)], None
    return lay


def let_the_writer_go(path, writer):
    """Where the writer still waits for a reader, one comes and goes."""
    if writer.is_alive():
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        writer.join(WRITER_SECONDS)
        os.close(fd)


def write_to_fifo(path):
    """Writes INPUT into the FIFO once a reader opens it; gives up quietly
    where its reader goes away."""
    try:
        with open(path, "wb") as f:
            f.write(INPUT)
    except OSError:
        pass


def the_writer_was_not_robbed(output):
    def check(work):
        # The writer is still waiting in its open where no one opened the
        # FIFO: a reader of the test's own lets it go on.
        fd = os.open(os.path.join(work, "p"), os.O_RDONLY | os.O_NONBLOCK)
        got = bytearray()
        deadline = time.monotonic() + WRITER_SECONDS
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([fd], [], [], 0.1)
                if not ready:
                    continue
                chunk = os.read(fd, 65536)
                if not chunk:
                    break  # the writer has closed its end
                got += chunk
        finally:
            os.close(fd)
        faults = []
        if bytes(got) != INPUT:
            faults.append(f"the FIFO's reader got {len(got)} of the writer's {len(INPUT)} bytes")
        vesk = os.path.join(work, "vesk.raw")
        if output == "fifo":
            fault = still_a_fifo(work)
            if fault:
                faults.append(fault)
        elif not os.path.isfile(vesk) or os.path.getsize(vesk) != 0:
            faults.append("vesk.raw is no longer an empty file")
        return "; ".join(faults) or None
    return check


# A block device, which Z: shows as a file, as "vesk.raw": written from its
# start, never cut (it cannot be), and the run ends as any other.
DISK_BYTES = 1 << 20


def output_a_link_to_a_block_device(work):
    image = os.path.join(work, "disk.img")
    with open(image, "wb") as f:
        f.truncate(DISK_BYTES)
    attached = quietly("losetup", "-f", "--show", image) if os.geteuid() == 0 else None
    if attached is None or attached.returncode != 0:
        return None, [], "needs root and losetup for a block device of the test's own"
    device = attached.stdout.strip()
    os.symlink(device, os.path.join(work, "vesk.raw"))
    with open(os.path.join(work, "in.dat"), "wb") as f:
        f.write(INPUT)
    return "in.dat", [lambda: quietly("losetup", "-d", device)], None


def device_holds_the_conversion(work):
    with open(os.path.join(work, "vesk.raw"), "rb") as f:
        got = f.read(DISK_BYTES)
    want = pack(INPUT)
    if got != want + bytes(DISK_BYTES - len(want)):
        return "the device does not hold the conversion at its start and its zeros after it"
    return None


# Two file systems whose roots have one id, as every NTFS volume's root
# has: "vesk.raw" in the root of the other is an ordinary input, not the
# output (the folders differ by their volume).
def the_same_name_in_another_volume_root(work):
    if os.geteuid() != 0:
        return None, [], "needs root to mount file systems of the test's own"
    roots = [os.path.join(work, "a"), os.path.join(work, "b")]
    undo = []
    for root in roots:
        os.makedirs(root)
        if quietly("mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", root).returncode != 0:
            return None, undo, "cannot mount a tmpfs here"
        undo.append(lambda root=root: quietly("umount", root))
    if os.stat(roots[0]).st_ino != os.stat(roots[1]).st_ino:
        return None, undo, "the roots of two tmpfs have two ids here"
    # The two files themselves have two ids, so that only their folders
    # could be taken for one.
    with open(os.path.join(roots[1], "first"), "wb"):
        pass
    with open(os.path.join(roots[1], "vesk.raw"), "wb") as f:
        f.write(INPUT)
    with open(os.path.join(roots[0], "vesk.raw"), "wb") as f:
        f.write(OLD)
    return windows_path_on_z(os.path.join(roots[1], "vesk.raw")), undo, None


def in_the_first_root(check):
    return lambda work: check(os.path.join(work, "a"))


CASES = [
    ("hard_link_on_another_drive_letter", hard_link_on_drive_c, REFUSED, still_old),
    ("the_output_by_another_drive_letter", output_by_drive_z, REFUSED, still_old),
    ("fifo_named_as_the_input", fifo_named("vesk.raw"), REFUSED, still_a_fifo),
    ("fifo_named_in_capitals", fifo_named("VESK.RAW"), REFUSED, still_a_fifo),
    ("fifo_matched_by_a_pattern", fifo_named("vesk*"), REFUSED, still_a_fifo),
    ("output_a_link_to_the_null_device_given_as_input", output_a_link_to_the_null_device,
     REFUSED, still_a_link_to("/dev/null")),
    ("output_a_link_to_a_fifo_given_as_input", output_a_link_to_a_fifo_given_as_input,
     REFUSED, still_a_link_to("f")),
    ("fifo_input_listed_as_an_empty_output", fifo_input_listed_as_the_output("file"), REFUSED,
     the_writer_was_not_robbed("file")),
    ("fifo_input_listed_as_a_fifo_output", fifo_input_listed_as_the_output("fifo"), REFUSED,
     the_writer_was_not_robbed("fifo")),
    ("output_a_link_to_a_block_device", output_a_link_to_a_block_device, CONVERTED,
     device_holds_the_conversion),
    ("the_same_name_in_another_volume_root", the_same_name_in_another_volume_root, CONVERTED,
     in_the_first_root(holds_the_conversion)),
]


def run_case(wine_run, program, work, case):
    name, lay, want, check = case
    run_dir = os.path.join(work, name)
    os.makedirs(run_dir)
    argument, undo, skip = lay(run_dir)
    try:
        if skip:
            return f"skipped: {skip}"
        # The run starts in the first root where the case made one.
        first_root = os.path.join(run_dir, "a")
        cwd = first_root if os.path.ismount(first_root) else run_dir
        try:
            result = subprocess.run([wine_run, program, argument], cwd=cwd,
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
        # Wine's server, shared with the tests that run beside this one, may
        # print its own complaints on the stderr it was started with (an
        # error it cannot map); they are not the program's.
        stderr = b"".join(line for line in result.stderr.splitlines(keepends=True)
                          if not line.startswith(b"wineserver: "))
        faults = []
        if (result.returncode, stderr) != want:
            faults.append(f"status {result.returncode}, stderr {stderr!r}, expected "
                          f"status {want[0]}, stderr {want[1]!r}")
        fault = check(run_dir)
        if fault:
            faults.append(fault)
        return "; ".join(faults) or None
    finally:
        for step in reversed(undo):
            step()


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
