#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace travok::testing {

// Runs inWork on a thread of its own in a private mount namespace, with a tmpfs of inBytes mounted
// on a fresh folder, whose path inWork gets: a real file system that a test can fill, seen by
// nothing else. The namespace, and the mount with it, end with the thread. Needs CAP_SYS_ADMIN:
// without it inWork does not run and the running test is skipped, saying why. A mount that fails
// otherwise throws std::runtime_error; what inWork throws is thrown again.
void RunOnSmallFileSystem(std::size_t inBytes, const std::function<void(const std::string&)>& inWork);

// Inside RunOnSmallFileSystem's work: leaves no free byte on its file system at inPath (free inodes
// stay). The file system shrinks to what it holds, so that a full disk takes no memory of its own,
// however large it was made for what ran before. Throws std::runtime_error when it cannot.
void FillSmallFileSystem(const std::string& inPath);

// Runs inWork the same way in a private mount namespace where the file or folder inPath is mounted
// read-only onto itself: writing to it fails (EROFS) also for root, whom file modes do not stop, and
// everything beside it stays writable. Skips the running test without CAP_SYS_ADMIN as above.
void RunWithReadOnlyMount(const std::string& inPath, const std::function<void()>& inWork);

// Runs inWork the same way in a private mount namespace where the folder inFolder is mounted a second time
// at the empty folder inMountPoint (a bind mount): one file system under two mounts, with one device number,
// between which no rename passes (EXDEV). Skips the running test without CAP_SYS_ADMIN as above.
void RunWithBindMount(const std::string& inFolder, const std::string& inMountPoint,
                      const std::function<void()>& inWork);

// Runs inWork the same way on a fresh file system that keeps file times in whole seconds (ext2 with
// 128-byte inodes, on a loop device over an image in a temporary folder), whose path inWork gets: a
// write within the second of a file's last change leaves its times as they were. Skips the running
// test without CAP_SYS_ADMIN, loop devices or mkfs.ext2 (e2fsprogs), saying why.
void RunOnWholeSecondFileSystem(const std::function<void(const std::string&)>& inWork);

// Runs inWork the same way on a fresh ext4 file system of inBytes (its journal and inode tables written
// whole when it is made, so that nothing but the test writes to it later) on a loop device over an image
// in a temporary folder; inWork gets its path and the device's name ("loop3"), whose counts of written
// sectors /sys/block/<name>/stat gives. Skips the running test without CAP_SYS_ADMIN, loop devices or
// mkfs.ext4 (e2fsprogs), saying why.
void RunOnDiskFileSystem(
    std::size_t inBytes,
    const std::function<void(const std::string& inMounted, const std::string& inDevice)>& inWork);

}  // namespace travok::testing
