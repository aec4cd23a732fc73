#!/usr/bin/env python3
"""Read and write errors, served by a file system that fails on purpose.

    failing_fs_check.py [--launcher RUNNER] PROGRAM WORKDIR

Mounts failing_fs.py on WORKDIR/mnt and runs the program in a fresh
directory per case on one of its files (under RUNNER, such as Wine's, when
given). A read error anywhere in the input, large file or small, listed or
streamed, must end the run with status 1, the fatal message for code 12
and nothing else, and an empty vesk.raw in place of the stale one laid down
before. The good files of the same file system must convert exactly: they
show that the file system itself delivers. Into a FIFO, which cannot be
emptied, nothing may be written after the read error: where strace is
installed, the run is traced to show it.

A file whose every read the file system answers with EINTR, as if each
were cut short by a signal, must end the same way, code 12, and not be
asked again for ever.

Writes fail in the file system's own directories, where vesk.raw is made:
a disk that fills up inside a write, a write that takes nothing and says no
error, a write that stores an odd count before the disk is full and a cut
that is refused, writes answered with EINTR for ever after the first. Each
must end with code 21, and vesk.raw must hold exactly what the program
could keep of what reached it: the whole pixels, or where even the cut
fails every byte that reached it. In one more kind of directory the file
system lists every file as empty whatever it holds (its attributes lag
behind): a stale vesk.raw longer than the new output must still be replaced
whole, and left empty where the input cannot be opened (code 10); where its
cut is refused, the run must end with code 21, never with status 0.

Writes answered with EINTR a few times (5, 999) and then taken must end
with status 0 and the exact conversion, also where the stale vesk.raw must
be cut (Wine's cut writes a byte itself, which the file system interrupts
too). A new vesk.raw on a file system that refuses cuts, or has none
(ENOSYS), needs no cut: the Windows program must end with status 0 and the
exact conversion, never with a byte more; the Linux one cuts it at the
close all the same and ends with code 21, the whole conversion kept.

A run that outlives its time limit is killed and counts as a hang. Exits 77
(skipped) when fusepy, fusermount3 or /dev/fuse is missing, or when this
process may not mount.
"""
import ctypes
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

from failing_fs import PERIOD, content

SKIP = 77
RUN_SECONDS = 30
MOUNT_SECONDS = 10
HERE = os.path.dirname(os.path.abspath(__file__))
FS_SCRIPT = os.path.join(HERE, "failing_fs.py")

MIB = 1 << 20
LARGE = 16 * MIB  # many pieces; leaves one byte over
SMALL = 100 * 1024  # one piece; leaves one byte over
LAST_PAGE = LARGE + 1001  # a last page only partly used; whole pixels
STREAM = 5 * MIB + 2  # listed as 0 bytes
WRITTEN = 300001  # 200,000 bytes of output; leaves one byte over
# What vesk.raw keeps, beside a count of bytes of the conversion: all of
# it (with code 21), or all of it and after it what the stale file, 10,000
# bytes of 0x5A, held beyond it; under Wine the first of those may be the
# 0 byte its cut writes at the end before it is refused.
ALL = "all"
OLD_TAIL = "old_tail"
SHORTER = 3000  # 2,000 bytes of output where 10,000 stale ones stand
# The failing range that stands for every read failing with EINTR.
EINTR = "eintr"
# The size that stands for an input that is a directory: it cannot be opened.
A_DIRECTORY = None

# name, bytes the file holds, failing range or None, listed as size 0, and
# what vesk.raw is: a file, a FIFO read by this script (no bytes may reach
# it that the file did not hold), a file on a disk that is full at once
# (the output must still end empty) or fills up during the run, or a file
# written by a program that may open no further descriptor.
CASES = [
    ("large_good", LARGE, None, False, "file"),
    ("small_good", SMALL, None, False, "file"),
    ("large_eio_middle", LARGE, (LARGE // 2 + 12345, LARGE // 2 + 12346), False, "file"),
    ("large_eio_at_start", LARGE, (0, 1), False, "file"),
    ("large_eio_in_last_page", LAST_PAGE, (LAST_PAGE - 7, LAST_PAGE - 6), False, "file"),
    ("small_eio_middle", SMALL, (SMALL // 2, SMALL // 2 + 1), False, "file"),
    ("stream_good", STREAM, None, True, "file"),
    ("stream_eio_middle", STREAM, (STREAM // 2, STREAM // 2 + 1), True, "file"),
    ("small_interrupted_for_ever", SMALL, EINTR, False, "file"),
    ("large_eio_middle_into_a_fifo", LARGE, (LARGE // 2, LARGE // 2 + 1), False, "fifo"),
    ("small_eio_middle_on_a_full_disk", SMALL, (SMALL // 2, SMALL // 2 + 1), False, "full"),
    # With no descriptor to spare, the output is still emptied.
    ("small_eio_middle_with_no_descriptor_to_spare", SMALL, (SMALL // 2, SMALL // 2 + 1), False,
     "few_descriptors"),
    # The disk fills up after the output has passed the failing range: the
    # run may end on the write (code 21), but what it leaves must be real.
    ("large_eio_middle_on_a_disk_that_fills", LARGE, (LARGE // 2, LARGE // 2 + 1), False,
     "fills"),
    # vesk.raw in a directory of the file system that fails its writes
    # (see WRITES), the input a good file.
    ("disk_full_inside_a_write", WRITTEN, None, False, "fs_full"),
    ("write_takes_nothing", WRITTEN, None, False, "fs_zero_writes"),
    ("odd_count_stored_and_cut_refused", WRITTEN, None, False, "fs_odd_uncut"),
    ("writes_interrupted_for_ever", WRITTEN, None, False, "fs_interrupted"),
    ("stale_output_listed_as_empty", SHORTER, None, False, "fs_listed_empty"),
    # A new vesk.raw that holds just what was written needs no cut at the
    # close, whether the file system refuses cuts or has none.
    ("cut_refused_where_none_is_needed", WRITTEN, None, False, "fs_uncut"),
    ("cut_unsupported_where_none_is_needed", WRITTEN, None, False, "fs_uncut_enosys"),
    # Where vesk.raw cannot be read back, a cut still counts only once the
    # file's size is what was asked.
    ("cut_refused_where_none_is_needed_unreadable", WRITTEN, None, False, "fs_uncut_unreadable"),
    ("stale_output_listed_as_empty_cut_refused_unreadable", SHORTER, None, False,
     "fs_listed_empty_uncut_unreadable"),
    # Writes interrupted a few times and then taken.
    ("writes_interrupted_5_times_each", WRITTEN, None, False, "fs_interrupted_5"),
    ("writes_interrupted_999_times_each", WRITTEN, None, False, "fs_interrupted_999"),
    # The stale output's tail must go, by a cut whose own writes are
    # interrupted; where the cut is refused, the run must say so.
    ("stale_output_listed_as_empty_writes_interrupted", SHORTER, None, False,
     "fs_listed_empty_interrupted"),
    ("stale_output_listed_as_empty_writes_interrupted_999_times_each", SHORTER, None, False,
     "fs_listed_empty_interrupted_999"),
    ("stale_output_listed_as_empty_cut_refused", SHORTER, None, False, "fs_listed_empty_uncut"),
    ("stale_output_listed_as_empty_input_a_directory", A_DIRECTORY, None, False,
     "fs_listed_empty"),
]
# Where writing "vesk.raw" fails: at once, or past the pixels of the bytes
# before the failing range of the large file.
DISK_BYTES = {"full": 4096, "fills": (LARGE // 2) // 3 * 2 + 256 * 1024}
FATAL_WRITE = b"Hardcore exit, any error: 21\n"
# The file system's directories for vesk.raw, each with how it fails its
# writes (failing_fs.py), and how many bytes of the conversion vesk.raw
# must keep: the whole pixels of what it took, or every byte of it when
# even the cut fails; None where the run must succeed, with vesk.raw the
# whole conversion. The disk that fills takes an odd count inside the
# first write of 131,072 bytes.
WRITES = {
    "fs_full": ({"capacity": 102400 + 1}, 102400),
    "fs_zero_writes": ({"zero_writes": True}, 0),
    "fs_odd_uncut": ({"first_write_stores": 1001, "cut_refused": True}, 1001),
    "fs_interrupted": ({"first_write_stores": 1001, "later_error": "EINTR"}, 1000),
    "fs_listed_empty": ({"listed_empty": True, "holds": {"vesk.raw": 10000}}, None),
    "fs_uncut": ({"cut_refused": True}, None),
    "fs_uncut_enosys": ({"cut_refused": True, "cut_error": "ENOSYS"}, None),
    "fs_interrupted_5": ({"interrupted_writes": 5}, None),
    "fs_interrupted_999": ({"interrupted_writes": 999}, None),
    "fs_listed_empty_interrupted": ({"listed_empty": True, "holds": {"vesk.raw": 10000},
                                     "interrupted_writes": 5}, None),
    "fs_listed_empty_interrupted_999": ({"listed_empty": True, "holds": {"vesk.raw": 10000},
                                         "interrupted_writes": 999}, None),
    "fs_listed_empty_uncut": ({"listed_empty": True, "holds": {"vesk.raw": 10000},
                               "cut_refused": True}, OLD_TAIL),
    "fs_uncut_unreadable": ({"cut_refused": True, "write_only": True}, ALL),
    "fs_listed_empty_uncut_unreadable": ({"listed_empty": True, "holds": {"vesk.raw": 10000},
                                          "cut_refused": True, "write_only": True}, OLD_TAIL),
}
# What the Linux program keeps instead, where it differs: it cuts a file
# that listed no bytes at the close whatever it holds, and a refused cut
# is an error (code 21) with the whole conversion in vesk.raw. The Windows
# program asks by a read whether a cut is needed at all.
POSIX_KEEPS = {"fs_uncut": ALL, "fs_uncut_enosys": ALL}
# What a program under a launcher (Wine) cannot be given, or cannot show:
# Wine needs more descriptors and a tracer of its own, a file-size limit
# would reach the server it may start, and its own read and write loops
# ask again for ever when a write takes nothing or the system answers
# EINTR (before the program sees a count or an error).
NOT_UNDER_A_LAUNCHER = {"few_descriptors", "fifo", "full", "fills", "fs_zero_writes",
                        "fs_interrupted"}

STALE = b"\x5a" * 65536
FATAL_READ = b"Hardcore exit, any error: 12\n"
FATAL_INPUT_OPEN = b"Hardcore exit, any error: 10\n"


def pack(data):
    """The program's conversion, one pixel at a time."""
    out = bytearray()
    for i in range(0, len(data) - 2, 3):
        b0, b1, b2 = data[i], data[i + 1], data[i + 2]
        out.append((b2 & 0xF8) | (b1 >> 5))
        out.append(((b1 >> 2) & 0x07) << 5 | (b0 >> 3))
    return bytes(out)


def first_difference(got, real):
    """Where `got` stops being a prefix of `real`, or None."""
    for i, byte in enumerate(got):
        if i >= len(real):
            return f"{len(got)} bytes, longer than the {len(real)} real ones"
        if byte != real[i]:
            return f"from byte {i}"
    return None


def written_after_read_error(trace_path):
    """Writes that delivered bytes to anything but standard error after the
    first failed read (a write refused at once delivered nothing)."""
    failed = False
    late = []
    with open(trace_path) as f:
        for line in f:
            call = line.split(None, 1)[-1]
            if call.startswith("read(") and "= -1 EIO" in call:
                failed = True
            elif (failed and call.startswith("write(") and not call.startswith("write(2,")
                  and " = -1 " not in call):
                late.append(call.strip()[:60])
    return late


def expected_output(size):
    # The content repeats in whole pixels, so its output does too.
    period = pack(content(0, PERIOD))
    pixels = size // 3
    copies = pixels * 2 // len(period) + 1
    return (period * copies)[:pixels * 2]


def die_with_parent(sig):
    """For a child: `sig` comes when this process ends, even by SIGKILL."""
    parent = os.getpid()

    def arm():
        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_pdeathsig = 1
        libc.prctl(pr_set_pdeathsig, int(sig), 0, 0, 0)
        if os.getppid() != parent:
            os._exit(1)
    return arm


def fs_interpreter():
    """A Python that has fusepy: this one, or the system's."""
    for python in dict.fromkeys((sys.executable, "/usr/bin/python3")):
        if python and os.access(python, os.X_OK) and subprocess.run(
                [python, FS_SCRIPT, "--probe"], capture_output=True).returncode == 0:
            return python
    return None


def is_mount(path):
    # os.path.ismount stats the path, which a dead file system answers
    # with an error; the mount table does not. It writes a space in a
    # name as \040.
    real = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4].encode().decode("unicode_escape") == real for line in f)


def unmount(mnt):
    if not is_mount(mnt):
        return
    if subprocess.run(["fusermount3", "-u", "-q", mnt], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", mnt], capture_output=True)


def stop(process):
    """Once unmounted the file system ends by itself; else it is ended."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL, None):
        try:
            process.wait(timeout=5)
            return
        except subprocess.TimeoutExpired:
            if sig is None:
                raise
            process.send_signal(sig)


def unmount_after_exit(mnt):
    """Leaves a watcher that unmounts `mnt` once this process has ended.

    ctest ends a test at its time limit by killing its whole process tree,
    the file system and its own unmount helper with it, which would leave
    a dead mount behind. The watcher is out of that tree: a child of init,
    waiting for the end of a pipe that only this process holds."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(write_end)
        os.setsid()
        if os.fork() == 0:
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.read(read_end, 1)  # returns when this process has ended
            unmount(mnt)
        os._exit(0)
    os.close(read_end)
    os.waitpid(child, 0)
    return write_end  # held open, not passed on to the children


def mount(python, mnt, layout_path, log_path):
    """Starts the file system; returns it, or a reason it did not mount."""
    with open(log_path, "wb") as log:
        fs = subprocess.Popen([python, FS_SCRIPT, mnt, layout_path], stdin=subprocess.DEVNULL,
                              stdout=log, stderr=subprocess.STDOUT,
                              preexec_fn=die_with_parent(signal.SIGTERM))
    deadline = time.monotonic() + MOUNT_SECONDS
    while not is_mount(mnt):
        if fs.poll() is not None or time.monotonic() > deadline:
            stop(fs)
            with open(log_path, "rb") as log:
                return None, log.read().decode(errors="replace").strip()
        time.sleep(0.05)
    return fs, None


def fifo_reader(path, into):
    """Collects what arrives through the FIFO at path, in a thread."""
    def read_all():
        with open(path, "rb") as f:
            into.append(f.read())
    thread = threading.Thread(target=read_all, daemon=True)
    thread.start()
    return thread


def limited(output):
    """What the program starts with: killed with this script, and for the
    full disk a file size limit with SIGXFSZ ignored, so that writing past
    it fails as on a full disk."""
    arm = die_with_parent(signal.SIGKILL)

    def start():
        arm()
        if output == "few_descriptors":
            # Standard streams, vesk.raw and the input: nothing more opens.
            resource.setrlimit(resource.RLIMIT_NOFILE, (5, 5))
        if output in DISK_BYTES:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (DISK_BYTES[output], DISK_BYTES[output]))
    return start


def run_case(launcher, program, work, mnt, case):
    name, size, eio, _, output_kind = case
    arrived = []
    reader = None
    if output_kind in WRITES:
        # vesk.raw is made in the file system's directory of that name.
        run_dir = os.path.join(mnt, name)
    else:
        run_dir = os.path.join(work, "run", name)
        os.makedirs(run_dir)
    output = os.path.join(run_dir, "vesk.raw")
    if output_kind == "fifo":
        os.mkfifo(output)
        reader = fifo_reader(output, arrived)
    elif output_kind not in WRITES:
        with open(output, "wb") as f:
            f.write(STALE)
    argv = [*launcher, program, os.path.join(mnt, name + ".dat")]
    trace = None
    env = None
    if output_kind == "fifo" and shutil.which("strace"):
        # LeakSanitizer, in a sanitizer build, cannot work under ptrace.
        asan = os.environ.get("ASAN_OPTIONS")
        env = dict(os.environ, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
        trace = os.path.join(work, "run", name + ".trace")
        argv = ["strace", "-f", "-qq", "-e", "trace=read,write", "-e", "signal=none", "-o", trace,
                *argv]
    try:
        result = subprocess.run(argv, cwd=run_dir, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=RUN_SECONDS, preexec_fn=limited(output_kind))
    except subprocess.TimeoutExpired:
        return f"hang: still running after {RUN_SECONDS} s, killed"
    kept = WRITES[output_kind][1] if output_kind in WRITES else None
    if not launcher:
        kept = POSIX_KEEPS.get(output_kind, kept)
    if size is A_DIRECTORY:
        want = (1, b"", FATAL_INPUT_OPEN, b"")
    elif kept == ALL:
        want = (1, b"", FATAL_WRITE, expected_output(size))
    elif kept == OLD_TAIL:
        converted = expected_output(size)
        want = (1, b"", FATAL_WRITE, converted + b"\x5a" * (10000 - len(converted)))
    elif kept is not None:
        want = (1, b"", FATAL_WRITE, expected_output(size)[:kept])
    elif eio is None:
        want = (0, b"", b"", expected_output(size))
    else:
        want = (1, b"", FATAL_READ, b"")
    if launcher:
        # The Windows programs end their console lines with CR LF.
        want = (want[0], want[1], want[2].replace(b"\n", b"\r\n"), want[3])
    stderr = result.stderr
    if launcher:
        # Wine's server may print its own complaints on the stderr it was
        # started with (an error it cannot map); they are not the program's.
        stderr = b"".join(line for line in stderr.splitlines(keepends=True)
                          if not line.startswith(b"wineserver: "))
    got = [result.returncode, result.stdout, stderr, None]
    faults = []
    if reader is not None:
        reader.join(RUN_SECONDS)
        if reader.is_alive() or not arrived:
            return "nothing read the FIFO: the program never opened it"
        # A FIFO cannot be emptied: what came through must be real pixels.
        where = first_difference(arrived[0], expected_output(size))
        if where:
            faults.append(f"the FIFO got bytes the file never held, {where}")
        if trace is not None:
            late = written_after_read_error(trace)
            if late:
                faults.append(f"{len(late)} writes after the read error, the first {late[0]}")
        got[3] = b""
    elif os.path.exists(output):
        with open(output, "rb") as f:
            got[3] = f.read()
    at = len(expected_output(size or 0))
    if kept == OLD_TAIL and launcher and got[3] is not None and got[3][at:at + 1] == b"\0":
        # Wine's refused cut leaves the byte it wrote at the new end.
        want = (want[0], want[1], want[2], want[3][:at] + b"\0" + want[3][at + 1:])
    if kept == ALL and launcher and got[3] == want[3] + b"\0":
        # The same byte past the whole conversion.
        want = (want[0], want[1], want[2], got[3])
    if output_kind == "fills" and got[2] == FATAL_WRITE and got[3] is not None:
        # Ended by the write: whatever it kept must be real pixels.
        where = first_difference(got[3], expected_output(size))
        if where:
            faults.append(f"vesk.raw holds bytes the file never held, {where}")
        want = (1, b"", FATAL_WRITE, got[3])
    for label, w, g in zip(("status", "stdout", "stderr"), want, got):
        if w != g:
            faults.append(f"{label} {g!r}, expected {w!r}")
    got_output = got[3]
    if got_output is None:
        faults.append("no vesk.raw")
    elif got_output != want[3]:
        if got_output == STALE:
            faults.append("vesk.raw still the stale one")
        elif len(got_output) != len(want[3]):
            faults.append(f"vesk.raw {len(got_output)} bytes, expected {len(want[3])}")
        else:
            first = next(i for i in range(len(got_output)) if got_output[i] != want[3][i])
            faults.append(f"vesk.raw differs from byte {first}")
    return "; ".join(faults) if faults else None


def main():
    args = sys.argv[1:]
    launcher = []
    if args[:1] == ["--launcher"] and len(args) > 1:
        launcher, args = [args[1]], args[2:]
    if len(args) != 2:
        sys.exit("usage: failing_fs_check.py [--launcher RUNNER] PROGRAM WORKDIR")
    program, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    cases = [c for c in CASES
             if not (launcher and (c[4] in NOT_UNDER_A_LAUNCHER or c[2] == EINTR))]
    if not os.path.exists("/dev/fuse"):
        print("SKIPPED: no /dev/fuse")
        return SKIP
    if not shutil.which("fusermount3"):
        print("SKIPPED: needs fusermount3 (Debian: fuse3)")
        return SKIP
    python = fs_interpreter()
    if python is None:
        print("SKIPPED: needs fusepy and libfuse (Debian: python3-fusepy)")
        return SKIP

    # Ends by SIGTERM or SIGINT go through the clean-up too.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(f"stopped by signal {number}"))

    mnt = os.path.join(work, "mnt")
    # A run killed outright may have left its mount behind.
    if os.path.isdir(mnt):
        unmount(mnt)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(mnt)
    layout_path = os.path.join(work, "layout.json")
    layout = []
    for name, size, eio, stream, output_kind in cases:
        entry = {"name": name + ".dat", "size": size, "stream": stream}
        if size is A_DIRECTORY:
            entry = {"name": name + ".dat", "directory": True}
        elif eio == EINTR:
            entry["eintr"] = True
        elif eio is not None:
            entry["eio"] = list(eio)
        layout.append(entry)
        if output_kind in WRITES:
            layout.append({"name": name, "directory": True, **WRITES[output_kind][0]})
    with open(layout_path, "w") as f:
        json.dump(layout, f)

    unmount_after_exit(mnt)
    fs = None
    try:
        fs, reason = mount(python, mnt, layout_path, os.path.join(work, "fs.log"))
        if fs is None:
            if any(word in reason.lower() for word in ("permission", "not permitted")):
                print(f"SKIPPED: may not mount FUSE here: {reason.splitlines()[0]}")
                return SKIP
            sys.exit(f"the file system did not mount: {reason}")
        failed = 0
        for case in cases:
            fault = run_case(launcher, program, work, mnt, case)
            print(f"{case[0]}: {fault or 'ok'}", flush=True)
            failed += fault is not None
            if fs.poll() is not None:
                sys.exit(f"the file system ended during {case[0]}")
    finally:
        unmount(mnt)
        stop(fs)
        unmount(mnt)
    if failed:
        print(f"{failed} of {len(cases)} cases failed")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
