#!/usr/bin/env python3
"""Whole-process timing of dromlish beside `cat` (the copy floor), the serial floor and ffmpeg.

    python3 bench/compare.py [--program build/default/dromlish] [--runs 11] [--cold]
                             [--baseline OTHER_BUILD/dromlish]

Makes a 768 MiB random input and a 230,400-byte (320 x 240) one in tmpfs
(/dev/shm, or --dir), runs the commands side by side in alternating order,
and prints the median wall time of each as a ratio to `cat in > out`, to the
serial floor (reading the input to nowhere, then writing as many bytes as
the output holds, in the program's own piece and block sizes), the ratio to
ffmpeg's conversion of the same bytes, and dromlish's peak memory
beside the input size, and when it reads the big input through a pipe.
Each output is removed before each run, so no command pays for truncating
the previous one's.

With --cold, only the big input is used, and it and the outputs are on disk
instead (/var/tmp, or --dir). Before every run the outputs are removed, dirty
pages are written back and the input is dropped from the page cache, so both
commands read it from the disk; fincore, when installed, checks that it is
gone. Each pair of runs gives one ratio of dromlish's wall time to cat's, and
the median of those ratios is printed.

With --baseline, another build of the program (an earlier commit's, say)
runs side by side with the others, in a directory of its own, and its
figures are printed on a row of their own below the program's.

Each ratio is printed with its range over the rounds (one round runs every
command once), and each target is judged on them: `met` where the median
ratio is within it, `MISSED` where even the best round is past it, and
`too noisy to judge` where the median is past it but some rounds are
within: other work on the machine moves the figures (its load is printed),
and a quieter run, or more of them (--runs), will tell. The exit status is 0
when every target is met, 1 when one is missed, and 2 when none is missed
but one could not be judged.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def run(argv, cwd, stdout_path=None):
    """Wall seconds of one process."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, _ = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if stdout_path:
            out.close()
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {proc.returncode}")
    return wall


def peak_kib(argv, cwd):
    """Peak resident size of one run, as GNU time reports it (None without it).

    A child's own rusage would include the Python process it was forked
    from, so the small program is started from `time` instead."""
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return None
    result = subprocess.run([gnu_time, "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def stream_peak_kib(program, src, cwd):
    """Peak resident size of the program reading src through a pipe, as
    GNU time reports it (None without it): a stream of any length must
    convert in constant memory."""
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return None
    feeder = subprocess.Popen(["cat", src], stdout=subprocess.PIPE)
    result = subprocess.run([gnu_time, "-f", "%M", program, "/dev/stdin"], cwd=cwd,
                            stdin=feeder.stdout, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    feeder.stdout.close()
    feeder.wait()
    return int(result.stderr.strip().splitlines()[-1])


def make_input(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 16 * MIB)
            f.write(os.urandom(n))
            left -= n


def serial_floor(src, size, out):
    """Reading src to nowhere, then writing as many bytes as its output
    holds, in reads of the program's piece and writes of its block."""
    return ["sh", "-c",
            'dd if="$1" of=/dev/null bs=393216 status=none && '
            'dd if=/dev/zero of="$3" bs=131072 count="$2" iflag=count_bytes status=none',
            "serial-floor", src, str(2 * (size // 3)), out]


def measure(commands, runs):
    """commands: {label: (argv, cwd, stdout_path_or_None, output_to_remove)}

    Returns each command's wall times, round by round."""
    times = {label: [] for label in commands}
    labels = list(commands)
    for i in range(runs):
        order = labels if i % 2 == 0 else labels[::-1]
        for label in order:
            argv, cwd, stdout_path, output = commands[label]
            if os.path.exists(output):
                os.unlink(output)
            times[label].append(run(argv, cwd, stdout_path))
    return times


def ratios(times, a, b):
    """a's wall time over b's, round by round, smallest first."""
    return sorted(x / y for x, y in zip(times[a], times[b]))


def judge(text, rounds, target, failed, unsure):
    """Prints the verdict on `ratio <= target` for the ratios of the rounds."""
    if statistics.median(rounds) <= target:
        verdict = "met"
    elif rounds[0] > target:
        verdict = "MISSED"
        failed.append(text)
    else:
        verdict = "too noisy to judge"
        unsure.append(text)
    print(f"  {verdict}: {text} (rounds {rounds[0]:.2f}-{rounds[-1]:.2f})")


def load_note():
    """The machine's load, which moves every figure."""
    one, five, _ = os.getloadavg()
    cores = os.cpu_count() or 1
    busy = " (busy: other work moves the figures)" if one > cores / 4 else ""
    return f"load {one:.1f} (1 min), {five:.1f} (5 min) on {cores} cores{busy}"


def status(failed, unsure):
    return 1 if failed else 2 if unsure else 0


def fs_type(path):
    """File system type of path as `stat -f` names it ("tmpfs", "ext2/ext3", ...)."""
    result = subprocess.run(["stat", "-f", "-c", "%T", path], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() or "unknown"


def resident_bytes(path):
    """Bytes of the file in the page cache, as fincore counts them (None without it)."""
    fincore = shutil.which("fincore")
    if not fincore:
        return None
    result = subprocess.run([fincore, "--bytes", "--noheadings", "--output", "RES", path],
                            stdout=subprocess.PIPE, text=True, check=True)
    return int(result.stdout.strip())


def evict(path):
    """Write back whatever is dirty, then drop the file's pages from the page cache."""
    os.sync()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def measure_cold(commands, src, runs):
    """Like measure(), with src evicted before every run.

    Returns the wall times of each command, run by run, and the most bytes
    of src fincore found still cached just before a run (None without it)."""
    times = {label: [] for label in commands}
    labels = list(commands)
    most_resident = None
    for i in range(runs):
        order = labels if i % 2 == 0 else labels[::-1]
        for label in order:
            # Every output goes, not just this command's own: the sync in
            # evict() then has nothing of the previous run left to write.
            for _, _, _, output in commands.values():
                if os.path.exists(output):
                    os.unlink(output)
            evict(src)
            resident = resident_bytes(src)
            if resident is not None:
                most_resident = max(most_resident or 0, resident)
            argv, cwd, stdout_path, _ = commands[label]
            times[label].append(run(argv, cwd, stdout_path))
    return times, most_resident


def program_commands(program, baseline, src, work):
    """The program's commands, and the baseline's in a directory of its own."""
    commands = {"dromlish": ([program, src], work, None, os.path.join(work, "vesk.raw"))}
    if baseline:
        other = os.path.join(work, "baseline")
        os.makedirs(other, exist_ok=True)
        commands["baseline"] = ([baseline, src], other, None, os.path.join(other, "vesk.raw"))
    return commands


def main_cold(args, program):
    """Cold-cache runs of the big input beside `cat`; returns the exit status."""
    parent = args.dir or "/var/tmp"
    work = tempfile.mkdtemp(prefix="dromlish-bench-", dir=parent)
    kind = fs_type(work)
    size = args.big_mib * MIB
    print(f"cold cache: {size} bytes of input in {work} ({kind}), {args.runs} paired runs")
    if kind in ("tmpfs", "ramfs"):
        print("  (that is memory, not disk: nothing is read from a disk; pick one with --dir)")
    failed = []
    unsure = []
    print(f"  before: {load_note()}")
    try:
        src = os.path.join(work, "big.dat")
        make_input(src, size)
        copy_out = os.path.join(work, "copy.out")
        commands = {"cat": (["cat", src], work, copy_out, copy_out),
                    **program_commands(program, args.baseline, src, work)}
        times, most_resident = measure_cold(commands, src, args.runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    rounds = ratios(times, "dromlish", "cat")
    ratio = statistics.median(rounds)
    spread = f"{rounds[0]:.2f}-{rounds[-1]:.2f}"
    print(f"{'cat s':>8} {'dromlish s':>11} {'x cat':>7} {'x cat range':>12}")
    print(f"{statistics.median(times['cat']):>8.3f} {statistics.median(times['dromlish']):>11.3f} "
          f"{ratio:>7.2f} {spread:>12}")
    if "baseline" in times:
        base = sorted(b / c for b, c in zip(times["baseline"], times["cat"]))
        print(f"{'baseline':>8} {statistics.median(times['baseline']):>11.3f} "
              f"{statistics.median(base):>7.2f} {base[0]:.2f}-{base[-1]:.2f}")
    print(f"  after: {load_note()}")
    if most_resident is None:
        print("  (fincore not installed: eviction not checked)")
    else:
        print(f"  input left in the page cache before a run: at most {most_resident / MIB:.1f} MiB")
        text = "cold: input out of the page cache before each run"
        print(f"  {'met' if most_resident <= size // 100 else 'MISSED'}: {text}")
        if most_resident > size // 100:
            failed.append(text)
    judge("cold: wall <= 1.0 x cat", rounds, 1.0, failed, unsure)
    aim = "aim met" if ratio <= 0.8 else "aim not yet met"
    print(f"  {aim} (for information): cold: wall <= 0.8 x cat")
    return status(failed, unsure)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program",
                        default=os.path.join(here, "..", "build", "default", "dromlish"))
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--dir",
                        help="where the inputs go (default /dev/shm, or /var/tmp with --cold)")
    parser.add_argument("--big-mib", type=int, default=768)
    parser.add_argument("--cold", action="store_true",
                        help="big input on disk, out of the page cache before each run")
    parser.add_argument("--baseline", help="another build of the program, measured beside it")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    for p in (program, args.baseline):
        if p and not os.access(p, os.X_OK):
            sys.exit(f"no program at {p}: run `cmake --workflow --preset default` first")
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    if args.cold:
        return main_cold(args, program)
    if args.dir is None and os.path.isdir("/dev/shm"):
        args.dir = "/dev/shm"
    ffmpeg = shutil.which("ffmpeg")

    work = tempfile.mkdtemp(prefix="dromlish-bench-", dir=args.dir)
    failed = []
    unsure = []
    stream_rss = None
    print(f"before: {load_note()}")
    try:
        rows = []
        # ffmpeg reads the big input as 4096 x 4096 frames (48 MiB each).
        for label, size, width, height in (("big", args.big_mib * MIB, 4096, 4096),
                                           ("small", 230400, 320, 240)):
            src = os.path.join(work, f"{label}.dat")
            make_input(src, size)
            copy_out = os.path.join(work, "copy.out")
            floor_out = os.path.join(work, "floor.out")
            commands = {
                "cat": (["cat", src], work, copy_out, copy_out),
                "floor": (serial_floor(src, size, floor_out), work, None, floor_out),
                **program_commands(program, args.baseline, src, work),
            }
            if ffmpeg and label == "big":
                ff_out = os.path.join(work, "ffmpeg.out")
                commands["ffmpeg"] = ([ffmpeg, "-v", "error", "-y", "-f", "rawvideo",
                                       "-pix_fmt", "bgr24", "-s", f"{width}x{height}", "-i", src,
                                       "-f", "rawvideo", "-pix_fmt", "rgb565be",
                                       "-sws_flags", "neighbor+accurate_rnd", ff_out],
                                      work, None, ff_out)
            times = measure(commands, args.runs)
            os.unlink(os.path.join(work, "vesk.raw"))
            rows.append((label, size, times, peak_kib([program, src], work)))
            if label == "big":
                stream_rss = stream_peak_kib(program, src, work)
                os.unlink(os.path.join(work, "vesk.raw"))
            os.unlink(src)

        print(f"after: {load_note()}")
        print(f"{'input':>12} {'cat s':>8} {'dromlish s':>11} {'x cat':>7} {'x floor':>8} "
              f"{'x ffmpeg':>9} {'peak MiB':>9} {'input MiB':>10}")
        for label, size, times, rss in rows:
            med = {command: statistics.median(t) for command, t in times.items()}
            vs_cat = med["dromlish"] / med["cat"]
            vs_floor = med["dromlish"] / med["floor"]
            vs_ff = med["dromlish"] / med["ffmpeg"] if "ffmpeg" in med else float("nan")
            peak = rss / 1024 if rss is not None else float("nan")
            print(f"{size:>12} {med['cat']:>8.3f} {med['dromlish']:>11.3f} {vs_cat:>7.2f} "
                  f"{vs_floor:>8.2f} {vs_ff:>9.2f} {peak:>9.1f} {size / MIB:>10.1f}")
            if "baseline" in med:
                b = med["baseline"]
                b_ff = b / med["ffmpeg"] if "ffmpeg" in med else float("nan")
                print(f"{'baseline':>12} {'':>8} {b:>11.3f} {b / med['cat']:>7.2f} "
                      f"{b / med['floor']:>8.2f} {b_ff:>9.2f}")
            if label == "big":
                judge("big: wall <= 0.9 x cat", ratios(times, "dromlish", "cat"), 0.9,
                      failed, unsure)
                judge("big: wall <= 1.1 x the serial floor", ratios(times, "dromlish", "floor"),
                      1.1, failed, unsure)
                ok = rss is not None and peak <= 16
                print(f"  {'met' if ok else 'MISSED'}: big: peak memory <= 16 MiB")
                if not ok:
                    failed.append("big: peak memory <= 16 MiB")
                if "ffmpeg" in med:
                    judge("big: wall <= 0.5 x ffmpeg", ratios(times, "dromlish", "ffmpeg"), 0.5,
                          failed, unsure)
            else:
                judge("small: wall <= 1.0 x cat", ratios(times, "dromlish", "cat"), 1.0,
                      failed, unsure)
        if stream_rss is not None:
            print(f"  the big input through a pipe: peak {stream_rss / 1024:.1f} MiB")
            ok = stream_rss / 1024 <= 16
            print(f"  {'met' if ok else 'MISSED'}: stream: peak memory <= 16 MiB")
            if not ok:
                failed.append("stream: peak memory <= 16 MiB")
        if not ffmpeg:
            print("  (ffmpeg not installed: no ffmpeg ratio)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return status(failed, unsure)


if __name__ == "__main__":
    sys.exit(main())
