#!/usr/bin/env python3
"""A read-only FUSE file system whose reads fail where it is told to.

    failing_fs.py MOUNTPOINT LAYOUT.json
    failing_fs.py --probe       (exit status 0 when it can run here)

LAYOUT.json lists the files in the root directory:

    [{"name": "big.dat", "size": 16777216, "eio": [8388608, 8392704]},
     {"name": "feed.dat", "size": 102400, "stream": true}]

Each file holds `size` bytes of content(offset, length) below. A read that
touches the byte range [eio[0], eio[1]) answers EIO, the whole request: the
kernel asks again page by page for a read(2), so the range fails to the
page. A "stream" file lists size 0, as /proc files do, and is opened with
direct_io so that every read reaches us and still delivers its `size`
bytes. Runs in the foreground until unmounted; the mount goes away with the
process (auto_unmount) however it ends.

The module also gives the content to the checks that import it, without
needing FUSE for that.
"""
import errno
import json
import random
import stat
import sys

try:
    import fusepy as fuse  # Debian's python3-fusepy
except ImportError:
    try:
        import fuse  # fusepy from PyPI
    except (ImportError, OSError):
        fuse = None
except OSError:  # fusepy found, libfuse not
    fuse = None
if fuse is not None and not hasattr(fuse, "FUSE"):
    fuse = None  # another module of that name

# The content repeats with a period of 3 * 4099 bytes: whole pixels, so
# that the expected output repeats too, and prime to any page size, so that
# a page delivered at the wrong place or twice shows.
PERIOD = 3 * 4099
_block = random.Random(20240611).randbytes(PERIOD)


def content(offset, length):
    start = offset % PERIOD
    copies = (start + length) // PERIOD + 1
    return (_block * copies)[start:start + length]


class failing_fs:
    """The operations fusepy calls, by name; files from the layout."""
    use_ns = True

    def __init__(self, layout):
        self.files = {"/" + f["name"]: f for f in layout}

    def __call__(self, op, *args):
        handler = getattr(self, op, None)
        if handler is None:
            raise fuse.FuseOSError(errno.ENOSYS)
        return handler(*args)

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2}
        f = self.files.get(path)
        if f is None:
            raise fuse.FuseOSError(errno.ENOENT)
        listed = 0 if f.get("stream") else f["size"]
        return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": listed}

    def readdir(self, path, fh):
        return [".", ".."] + [p[1:] for p in self.files]

    def open(self, path, info):
        f = self.files.get(path)
        if f is None:
            raise fuse.FuseOSError(errno.ENOENT)
        if info.flags & 3 != 0:  # O_WRONLY or O_RDWR
            raise fuse.FuseOSError(errno.EROFS)
        info.direct_io = 1 if f.get("stream") else 0
        return 0

    def read(self, path, size, offset, info):
        f = self.files[path]
        end = min(offset + size, f["size"])
        if end <= offset:
            return b""
        eio = f.get("eio")
        if eio and offset < eio[1] and eio[0] < end:
            raise fuse.FuseOSError(errno.EIO)
        return content(offset, end - offset)


def main():
    if fuse is None:
        sys.exit("failing_fs: needs fusepy and libfuse (Debian: python3-fusepy)")
    if sys.argv[1:] == ["--probe"]:
        return
    mountpoint, layout_path = sys.argv[1], sys.argv[2]
    with open(layout_path) as f:
        layout = json.load(f)
    fuse.FUSE(failing_fs(layout), mountpoint, raw_fi=True, foreground=True, nothreads=True,
              ro=True, auto_unmount=True, fsname="failing_fs")


if __name__ == "__main__":
    main()
