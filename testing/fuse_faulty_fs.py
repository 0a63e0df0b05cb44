#!/usr/bin/python3
"""A FUSE file system over a backing folder that works as the backing folder does, but for one fault.

    fuse_faulty_fs.py <fault> <backing folder> <mount point>

Faults:
  fail-at-close    as a network share on a full server: every write answers success and keeps none of
                   its bytes (the file takes the size it gives, as a hole), and the file's flush
                   (close) and fsync then fail with ENOSPC.
  fail-at-sync     as a disk failing at writeback behind a FUSE file system: writes and closes succeed,
                   and every fsync of a file written to fails with EIO.
  fail-folder-sync as a disk failing under a FUSE file system's folders: every sync of a folder fails with
                   EIO; the rest works as on the backing folder.
  refuse-truncate  as some FAT drivers: every change of a file's size (truncate, ftruncate, O_TRUNC)
                   fails with EPERM.
  ctime-is-mtime   as sshfs: every item's change time is reported as its modification time, so that
                   a date set on a file makes it look unchanged since then.
  slow-writes      as a USB stick: writes go at 20 MB/s (a loop device over a file there is a slow disk, for
                   the benchmarks).
  save-meanwhile   as a share where another program saves files too: the first rename or link onto a
                   free name finds another program's file ("theirs") put there just before it. As every
                   FUSE file system of libfuse 2, it has no no-replace renames (RENAME_NOREPLACE: EINVAL).
  unreadable-links as sshfs on some servers: a symbolic link is made, but reading it back (readlink)
                   fails with EPERM, so that nothing opens through it.

Runs in the foreground until its mount goes.
"""

import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Passthrough(Operations):
    use_ns = True

    def __init__(self, backing, fault):
        self.backing = backing
        self.fault = fault
        self.dropped = set()  # handles written to, whose writes fail at their sync (and close)
        self.guard = threading.Lock()
        self.saved_meanwhile = False
        self.writes_free_at = 0.0  # slow-writes: when the device takes the next write

    def path(self, inner):
        return os.path.join(self.backing, inner.lstrip("/"))

    def __call__(self, operation, *arguments):
        try:
            return super().__call__(operation, *arguments)
        except OSError as failure:
            raise FuseOSError(failure.errno or errno.EIO)

    # Items
    def getattr(self, path, fh=None):
        status = os.fstat(fh) if fh is not None else os.lstat(self.path(path))
        names = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks", "st_atime_ns",
                 "st_mtime_ns", "st_ctime_ns", "st_ino")
        attributes = {name: getattr(status, name) for name in names}
        for name in ("st_atime", "st_mtime", "st_ctime"):
            attributes[name] = attributes.pop(name + "_ns")
        if self.fault == "ctime-is-mtime":
            attributes["st_ctime"] = attributes["st_mtime"]
        return attributes

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.path(path))

    def readlink(self, path):
        if self.fault == "unreadable-links":
            raise FuseOSError(errno.EPERM)
        return os.readlink(self.path(path))

    def mkdir(self, path, mode):
        os.mkdir(self.path(path), mode)

    def rmdir(self, path):
        os.rmdir(self.path(path))

    def unlink(self, path):
        os.unlink(self.path(path))

    def symlink(self, target, source):
        os.symlink(source, self.path(target))

    def link(self, target, source):
        self.save_meanwhile(target)
        os.link(self.path(source), self.path(target))

    def rename(self, old, new):
        self.save_meanwhile(new)
        os.rename(self.path(old), self.path(new))

    def save_meanwhile(self, path):
        if self.fault != "save-meanwhile" or self.saved_meanwhile or os.path.lexists(self.path(path)):
            return
        self.saved_meanwhile = True
        with open(self.path(path), "w") as theirs:
            theirs.write("theirs")

    def chmod(self, path, mode):
        os.chmod(self.path(path), mode, follow_symlinks=False)

    def chown(self, path, uid, gid):
        os.chown(self.path(path), uid, gid, follow_symlinks=False)

    def utimens(self, path, times=None):
        os.utime(self.path(path), ns=times, follow_symlinks=False)

    def statfs(self, path):
        status = os.statvfs(self.path(path))
        return {name: getattr(status, name) for name in ("f_bavail", "f_bfree", "f_blocks", "f_bsize",
                                                          "f_favail", "f_ffree", "f_files", "f_flag",
                                                          "f_frsize", "f_namemax")}

    def access(self, path, mode):
        if not os.access(self.path(path), mode, follow_symlinks=False):
            raise FuseOSError(errno.EACCES)

    # Extended attributes
    def getxattr(self, path, name, position=0):
        return os.getxattr(self.path(path), name, follow_symlinks=False)

    def listxattr(self, path):
        return os.listxattr(self.path(path), follow_symlinks=False)

    def setxattr(self, path, name, value, options, position=0):
        os.setxattr(self.path(path), name, value, options, follow_symlinks=False)

    def removexattr(self, path, name):
        os.removexattr(self.path(path), name, follow_symlinks=False)

    # Files
    def create(self, path, mode, fi=None):
        return os.open(self.path(path), os.O_RDWR | os.O_CREAT, mode)

    def open(self, path, flags):
        return os.open(self.path(path), flags & ~(os.O_CREAT | os.O_EXCL | os.O_TRUNC))

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        if self.fault == "slow-writes":
            now = time.monotonic()
            self.writes_free_at = max(now, self.writes_free_at) + len(data) / SLOW_WRITES_PER_SECOND
            time.sleep(self.writes_free_at - now)
        if self.fault in ("fail-at-close", "fail-at-sync"):
            with self.guard:
                self.dropped.add(fh)
        if self.fault == "fail-at-close":
            # The file takes the size the write gives it, as the client sees it, and none of its bytes.
            if os.fstat(fh).st_size < offset + len(data):
                os.ftruncate(fh, offset + len(data))
            return len(data)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if self.fault == "refuse-truncate":
            raise FuseOSError(errno.EPERM)
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self.path(path), length)

    def failed_write(self, fh):
        with self.guard:
            return fh in self.dropped

    def flush(self, path, fh):
        if self.fault == "fail-at-close" and self.failed_write(fh):
            raise FuseOSError(errno.ENOSPC)

    def fsync(self, path, datasync, fh):
        if self.failed_write(fh):
            raise FuseOSError(errno.ENOSPC if self.fault == "fail-at-close" else errno.EIO)
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        if self.fault == "fail-folder-sync":
            raise FuseOSError(errno.EIO)
        return 0

    def release(self, path, fh):
        with self.guard:
            self.dropped.discard(fh)
        os.close(fh)


SLOW_WRITES_PER_SECOND = 20e6


def main():
    faults = ("fail-at-close", "fail-at-sync", "fail-folder-sync", "slow-writes", "refuse-truncate", "ctime-is-mtime", "save-meanwhile",
              "unreadable-links")
    if len(sys.argv) != 4 or sys.argv[1] not in faults:
        sys.exit(__doc__)
    fault, backing, mount_point = sys.argv[1:]
    # No cached attributes: a file placed by a new link is another node to the kernel, and a date set
    # through the part's descriptor would show on it only once the cache had run out.
    # Large writes where the speed matters, as a block device's are.
    options = {"big_writes": True} if fault == "slow-writes" else {}
    FUSE(Passthrough(os.path.realpath(backing), fault), mount_point, foreground=True, nothreads=True,
         allow_other=True, default_permissions=True, attr_timeout=0, entry_timeout=0, **options)


if __name__ == "__main__":
    main()
