#!/usr/bin/python3
"""A FUSE file system that serves an image file as a disk with a volatile write cache keeps it, for power cuts.

    volatile_cache_disk.py <image> <mount point>

It shows the file "disk", as large as the image, for a loop device to serve a file system from. What is
written to it stays pending, and is read back from there, until the file is synced (a loop device syncs it
for every flush its file system sends: a journal's commit, an fsync): only then does it reach the image. A
write to the file "cut" cuts the power: what is pending is dropped, and so is every later write and sync,
so that the image holds what a disk with a volatile cache keeps after a power loss however the file system
on it is unmounted. Runs in the foreground until its mount goes.
"""

import errno
import os
import stat
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations

BLOCK = 4096


class VolatileCacheDisk(Operations):
    def __init__(self, image):
        self.image = os.open(image, os.O_RDWR)
        self.size = os.fstat(self.image).st_size
        self.pending = {}  # block number -> its bytes, written since the last sync
        self.cut = False
        self.guard = threading.Lock()

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o700, "st_nlink": 2}
        if path == "/disk":
            return {"st_mode": stat.S_IFREG | 0o600, "st_nlink": 1, "st_size": self.size}
        if path == "/cut":
            return {"st_mode": stat.S_IFREG | 0o200, "st_nlink": 1, "st_size": 0}
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "disk", "cut"]

    def open(self, path, flags):
        return 0

    def truncate(self, path, length, fh=None):
        pass

    def block(self, number):
        return self.pending.get(number) or bytearray(os.pread(self.image, BLOCK, number * BLOCK))

    def read(self, path, size, offset, fh):
        with self.guard:
            data = bytearray(os.pread(self.image, size, offset))
            for number in range(offset // BLOCK, (offset + len(data) + BLOCK - 1) // BLOCK):
                block = self.pending.get(number)
                if block is not None:
                    start = number * BLOCK
                    low, high = max(start, offset), min(start + BLOCK, offset + len(data))
                    data[low - offset:high - offset] = block[low - start:high - start]
            return bytes(data)

    def write(self, path, data, offset, fh):
        with self.guard:
            if path == "/cut":
                self.cut = True
                self.pending.clear()
            elif not self.cut:
                at = 0
                while at < len(data):
                    number, within = divmod(offset + at, BLOCK)
                    piece = min(BLOCK - within, len(data) - at)
                    block = self.block(number) if piece < BLOCK else bytearray(BLOCK)
                    block[within:within + piece] = data[at:at + piece]
                    self.pending[number] = block
                    at += piece
            return len(data)

    def fsync(self, path, datasync, fh):
        with self.guard:
            if not self.cut:
                for number, block in sorted(self.pending.items()):
                    os.pwrite(self.image, bytes(block), number * BLOCK)
            self.pending.clear()
        return 0

    def flush(self, path, fh):
        # A close (the loop device's, once it lets go) syncs as an unmount would.
        return self.fsync(path, False, fh)

    def release(self, path, fh):
        return 0


if __name__ == "__main__":
    FUSE(VolatileCacheDisk(sys.argv[1]), sys.argv[2], foreground=True, big_writes=True, max_write=131072)
