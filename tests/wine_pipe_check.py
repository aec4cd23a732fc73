#!/usr/bin/env python3
"""A Windows program reads a pipe piece by piece, as the pieces arrive.

    wine_pipe_check.py WINE_RUN PROGRAM WORKDIR

Under Wine a Unix FIFO stands for a pipe: its reads return what the pipe
holds. The writer here sends part of the input and waits, pipe open, until
"vesk.raw" shows the first output block: a program that waits for a whole
piece of the input before converting it never gets there, and the check
fails once WAIT_SECONDS have passed. The writer then sends the rest and
closes: the output must be the conversion of every byte sent, status 0.

The writer opens the FIFO once, as `cat > fifo` would, and before the
program starts: the first opening of the FIFO to complete its own must be
the program's one to read it, or what it sends is lost. A stale vesk.raw
stands in the directory, as it does between the runs of a script.
"""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

WAIT_SECONDS = 30
FIRST = 300000          # less than a piece of the input (384 KiB)
BLOCK = 2 * 64 * 1024   # the output stream's block: written once filled


def pack(data):
    out = bytearray()
    for i in range(0, len(data) - len(data) % 3, 3):
        b, g, r = data[i], data[i + 1], data[i + 2]
        v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
        out += bytes((v >> 8, v & 0xFF))
    return bytes(out)


def main():
    wine_run, program, work = (os.path.abspath(a) for a in sys.argv[1:4])
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    fifo = os.path.join(work, "pipe.dat")
    os.mkfifo(fifo)
    vesk = os.path.join(work, "vesk.raw")
    with open(vesk, "wb") as f:
        f.write(b"stale output")
    data = bytes((i * 7 + 3) & 0xFF for i in range(2 * FIRST + 2))
    # The writer waits for its reader before the program is started.
    opened = []
    writer = threading.Thread(target=lambda: opened.append(os.open(fifo, os.O_WRONLY)),
                              daemon=True)
    writer.start()
    time.sleep(0.2)
    run = subprocess.Popen([wine_run, program, "pipe.dat"], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    writer.join(WAIT_SECONDS)
    if not opened:
        run.kill()
        sys.exit("the program never opened the pipe to read it")
    fd = opened[0]
    try:
        sent = 0
        while sent < FIRST:
            sent += os.write(fd, data[sent:FIRST])
    except BrokenPipeError:
        run.kill()
        sys.exit("the pipe's reader went away before it was sent the input: what was "
                 "sent is lost")
    deadline = time.monotonic() + WAIT_SECONDS
    shown = 0
    while time.monotonic() < deadline and shown < BLOCK:
        shown = os.path.getsize(vesk) if os.path.exists(vesk) else 0
        time.sleep(0.1)
    rest = data[FIRST:]
    try:
        while rest:
            rest = rest[os.write(fd, rest):]
    except BrokenPipeError:
        failed_early = "the pipe's reader went away before the whole input was sent"
    else:
        failed_early = None
    os.close(fd)
    out, err = run.communicate(timeout=120)
    failed = [failed_early] if failed_early else []
    if shown < BLOCK:
        failed.append(f"{shown} bytes of output while the pipe held {FIRST} bytes of input")
    if run.returncode != 0 or out or err:
        failed.append(f"status {run.returncode}, stdout {out!r}, stderr {err!r}")
    with open(vesk, "rb") as f:
        if f.read() != pack(data):
            failed.append("vesk.raw is not the conversion of the bytes sent")
    shutil.rmtree(work, ignore_errors=True)
    for f in failed:
        print(f)
    if not failed:
        print(f"converted as it arrived: {shown} bytes out before the pipe was closed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
