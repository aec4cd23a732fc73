#!/usr/bin/env python3
"""A FUSE file system whose reads and writes fail where it is told to.

    failing_fs.py MOUNTPOINT LAYOUT.json
    failing_fs.py --probe       (exit status 0 when it can run here)

LAYOUT.json lists the files in the root directory, which are read only,
and directories beside them, whose files are written:

    [{"name": "big.dat", "size": 16777216, "eio": [8388608, 8392704]},
     {"name": "feed.dat", "size": 102400, "stream": true},
     {"name": "busy.dat", "size": 102400, "eintr": true},
     {"name": "full", "directory": true, "capacity": 102400},
     {"name": "stuck", "directory": true, "zero_writes": true},
     {"name": "odd", "directory": true, "first_write_stores": 1001, "cut_refused": true},
     {"name": "busy", "directory": true, "first_write_stores": 1001, "later_error": "EINTR"},
     {"name": "restless", "directory": true, "interrupted_writes": 5},
     {"name": "uncut", "directory": true, "cut_refused": true, "cut_error": "ENOSYS"},
     {"name": "lagging", "directory": true, "listed_empty": true, "holds": {"vesk.raw": 10000}}]

Each file holds `size` bytes of content(offset, length) below. A read that
touches the byte range [eio[0], eio[1]) answers EIO, the whole request: the
kernel asks again page by page for a read(2), so the range fails to the
page. An "eintr" file answers EINTR to every read, as if each were cut short
by a signal. A "stream" file lists size 0, as /proc files do; both are
opened with direct_io, so that every read reaches us (and a stream still
delivers its `size` bytes).

Files are made in a directory, and kept in memory, as a disk would keep
them, but for what the directory says: with a `capacity` the files in it
hold that many bytes in all, and a write that does not fit stores what
fits and says so, or fails with ENOSPC when nothing fits; `zero_writes`
takes no byte of any write and reports no error; `first_write_stores`
stores that many bytes of the first write and fails every later one with
ENOSPC, or with the error `later_error` names; `interrupted_writes`
answers every write with EINTR that many times in a row, then takes it (a
write asked again after a signal, as a program does, gets through);
`cut_refused` refuses to cut a file that holds bytes, with EPERM or the
error `cut_error` names (ENOSYS: no cut at all); `write_only` refuses to
open its files for reading only (EACCES) to any process but the one that
started the file system, as a share mode held by another program does, so
that a program can write them but not read them back. `holds` lays down files in the
directory, each of that many bytes (0x5A), and with `listed_empty` its
files are listed as 0 bytes whatever they hold, as a file system whose
attributes lag behind (a cache of NFS or sshfs) may list them. Files
written are opened with direct_io, so that every write(2) reaches us and
its count is ours.

Runs in the foreground until unmounted; the mount goes away with the
process (auto_unmount) however it ends.

The module also gives the content to the checks that import it, without
needing FUSE for that.
"""
import errno
import os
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
        self.files = {"/" + f["name"]: f for f in layout if not f.get("directory")}
        self.dirs = {"/" + d["name"]: d for d in layout if d.get("directory")}
        self.written = {}  # path: bytearray, for the files of the directories
        self.writes = {}   # path: how many writes it has had
        self.interrupted = {}  # path: writes answered EINTR since one was taken
        for d in layout:
            for name, size in d.get("holds", {}).items():
                path = "/" + d["name"] + "/" + name
                self.written[path] = bytearray(b"\x5a" * size)
                self.writes[path] = 0

    def _dir_of(self, path):
        return self.dirs.get(path.rsplit("/", 1)[0] or "/")

    def __call__(self, op, *args):
        handler = getattr(self, op, None)
        if handler is None:
            raise fuse.FuseOSError(errno.ENOSYS)
        return handler(*args)

    def getattr(self, path, fh=None):
        if path == "/" or path in self.dirs:
            return {"st_mode": stat.S_IFDIR | 0o777, "st_nlink": 2}
        if path in self.written:
            listed = 0 if self._dir_of(path).get("listed_empty") else len(self.written[path])
            return {"st_mode": stat.S_IFREG | 0o666, "st_nlink": 1, "st_size": listed}
        f = self.files.get(path)
        if f is None:
            raise fuse.FuseOSError(errno.ENOENT)
        listed = 0 if f.get("stream") else f["size"]
        return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": listed}

    def readdir(self, path, fh):
        if path in self.dirs:
            return [".", ".."] + [p.rsplit("/", 1)[1] for p in self.written
                                  if p.startswith(path + "/")]
        return [".", ".."] + [p[1:] for p in self.files] + [p[1:] for p in self.dirs]

    def create(self, path, mode, info):
        if self._dir_of(path) is None:
            raise fuse.FuseOSError(errno.EROFS)
        self.written[path] = bytearray()
        self.writes[path] = 0
        info.direct_io = 1
        return 0

    def write(self, path, data, offset, info):
        d = self._dir_of(path)
        if d is None or path not in self.written:
            raise fuse.FuseOSError(errno.EBADF)
        if self.interrupted.get(path, 0) < d.get("interrupted_writes", 0):
            self.interrupted[path] = self.interrupted.get(path, 0) + 1
            raise fuse.FuseOSError(errno.EINTR)
        self.interrupted[path] = 0
        self.writes[path] += 1
        if d.get("zero_writes"):
            return 0
        if "first_write_stores" in d:
            if self.writes[path] > 1:
                raise fuse.FuseOSError(getattr(errno, d.get("later_error", "ENOSPC")))
            data = data[:d["first_write_stores"]]
        if "capacity" in d:
            held = sum(len(b) for p, b in self.written.items()
                       if p != path and self._dir_of(p) is d)
            room = d["capacity"] - held - offset
            if room <= 0:
                raise fuse.FuseOSError(errno.ENOSPC)
            data = data[:room]
        f = self.written[path]
        if len(f) < offset:
            f.extend(bytes(offset - len(f)))
        f[offset:offset + len(data)] = data
        return len(data)

    def truncate(self, path, length, fh=None):
        d = self._dir_of(path)
        if d is None or path not in self.written:
            raise fuse.FuseOSError(errno.EROFS)
        f = self.written[path]
        if d.get("cut_refused") and len(f) > 0:
            raise fuse.FuseOSError(getattr(errno, d.get("cut_error", "EPERM")))
        del f[length:]
        f.extend(bytes(length - len(f)))
        return 0

    def getxattr(self, path, name, position=0):
        raise fuse.FuseOSError(errno.ENODATA)

    def listxattr(self, path):
        return []

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1024, "f_bfree": 0,
                "f_bavail": 0, "f_namemax": 255}

    def flush(self, path, info):
        return 0

    def release(self, path, info):
        return 0

    def fsync(self, path, datasync, info):
        return 0

    def utimens(self, path, times=None):
        return 0

    def chmod(self, path, mode):
        return 0

    def chown(self, path, uid, gid):
        return 0

    def open(self, path, info):
        if path in self.written:
            if (self._dir_of(path).get("write_only") and info.flags & 3 == os.O_RDONLY
                    and fuse.fuse_get_context()[2] != os.getppid()):
                raise fuse.FuseOSError(errno.EACCES)
            info.direct_io = 1
            return 0
        f = self.files.get(path)
        if f is None:
            raise fuse.FuseOSError(errno.ENOENT)
        if info.flags & 3 != 0:  # O_WRONLY or O_RDWR
            raise fuse.FuseOSError(errno.EROFS)
        info.direct_io = 1 if f.get("stream") or f.get("eintr") else 0
        return 0

    def read(self, path, size, offset, info):
        if path in self.written:
            return bytes(self.written[path][offset:offset + size])
        f = self.files[path]
        if f.get("eintr"):
            raise fuse.FuseOSError(errno.EINTR)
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
              auto_unmount=True, fsname="failing_fs")


if __name__ == "__main__":
    main()
