#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace travok::testing {

// File systems that differ from the one the tests work on, each mounted through FUSE in a private
// mount namespace (see RunInPrivateMounts) on a fresh folder, whose path inWork gets, and unmounted
// after it. Without CAP_SYS_ADMIN, /dev/fuse or the programs named, inWork does not run and the
// running test is skipped, saying why.

// A fresh exFAT file system (mkfs.exfat of exfatprogs, mount.exfat-fuse of exfat-fuse, on a loop device
// over an image in a temporary folder): names that differ only in letter case name one item, modes are
// not kept, and there are no extended attributes, no symbolic links and no swaps of two names
// (RENAME_EXCHANGE).
void RunOnExfatFileSystem(const std::function<void(const std::string&)>& inWork);

// A fresh FAT file system (mkfs.fat of dosfstools, over an image in a temporary folder) mounted read-write
// through fusefat: files are written, copied and renamed as elsewhere, but the rename of a folder leaves
// the folder empty under its new name, while the kernel's cache of the driver's names (kept a minute here,
// a second by default) still finds what it held there.
void RunOnFatFileSystem(const std::function<void(const std::string&)>& inWork);

// A fresh NTFS file system the same way (mkntfs and ntfs-3g of ntfs-3g): its FUSE driver of a local disk.
void RunOnNtfsFileSystem(const std::function<void(const std::string&)>& inWork);

// The folder inBacking mounted through bindfs on a fresh folder, whose path inWork gets: it looks as a
// network share does (FUSE, on no local disk), and its space is inBacking's.
void RunOnShareOf(const std::string& inBacking, const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through bindfs --chmod-deny (package bindfs): every change of a mode is refused
// (EPERM); the rest works as on the tests' own file system.
void RunOnChmodRefusingFileSystem(const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through bindfs --xattr-none: it keeps no extended attributes, so no access
// control lists either (ENOTSUP); the rest works as on the tests' own file system.
void RunOnFileSystemWithoutAccessLists(const std::function<void(const std::string&)>& inWork);

// Both: every change of a mode is refused, and there are no access lists.
void RunOnChmodRefusingFileSystemWithoutAccessLists(const std::function<void(const std::string&)>& inWork);

// One fresh folder mounted twice through bindfs --disable-lock-forwarding, whose two paths inWork gets: as
// one network share reached from two machines, each mount sees every item of the other, but a lock taken
// through one is not seen through the other.
void RunOnFolderMountedTwice(const std::function<void(const std::string&, const std::string&)>& inWork);

// The same, each mount reporting an item's change time as its modification time, as sshfs does (bindfs
// --ctime-from-mtime): a rename changes no time that either mount shows.
void RunOnSshfsLikeFolderMountedTwice(
    const std::function<void(const std::string&, const std::string&)>& inWork);

// A fresh folder mounted through a FUSE file system of the tests' own (fuse_faulty_fs.py, Debian package
// python3-fusepy) that acts as a network share on a full server does: every write answers success and
// keeps nothing, and the file's fsync and close then fail with ENOSPC; a file written so keeps the size
// its writes gave it, as a hole. inWork gets the mount point and the backing folder, through which files
// can be written whole.
void RunOnFileSystemFailingWritesAtClose(
    const std::function<void(const std::string& inMounted, const std::string& inBacking)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as a disk that fails at writeback: every
// write and close succeeds (the data reaches the backing folder), and every fsync of a file written to fails
// with EIO. inWork gets the mount point and the backing folder.
void RunOnFileSystemFailingAtSync(
    const std::function<void(const std::string& inMounted, const std::string& inBacking)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as a disk whose folders fail at their sync:
// every fsync of a folder fails with EIO, files are written and synced as on the tests' own file system.
void RunOnFileSystemFailingFolderSync(const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as a FAT driver that refuses every
// truncate (EPERM), whatever size it asks for; the rest works as on the tests' own file system.
void RunOnTruncateRefusingFileSystem(const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as sshfs does: every item's change time
// is reported as its modification time, so that a file given an old date looks unchanged since then.
void RunOnFileSystemReportingChangeAsModification(const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as a share where another program saves
// too: the first rename or link onto a free name finds a file of that other program, holding "theirs", put
// there just before it. As every FUSE file system of libfuse 2 it refuses no-replace renames (EINVAL).
void RunOnFileSystemSavedToMeanwhile(const std::function<void(const std::string&)>& inWork);

// A fresh folder mounted through the same FUSE file system acting as sshfs does on some servers: a symbolic
// link can be made, but reading it back fails (EPERM), so that nothing opens through it.
void RunOnFileSystemWithUnreadableLinks(const std::function<void(const std::string&)>& inWork);

// The file systems that a power-cut disk (RunOnPowerCutDisk) is made with.
enum class DiskFileSystem { kExt4, kXfs, kBtrfs, kExt2 };

// A disk that a power cut can hit: a fresh folder on a file system of inKind (its image made once per test
// program and kind, and shared by its tests) mounted through a loop device over the tests' FUSE file system
// volatile_cache_disk.py, which keeps what is written pending, as a disk's volatile cache does, until the
// loop device syncs it (for each flush its file system sends). inWork gets the folder and a function that
// cuts the power: what is pending is lost, and the file system is mounted again at the same place from what
// reached the image (its journal replayed), as after a restart. Without CAP_SYS_ADMIN, loop devices,
// /dev/fuse, python3-fusepy or the file system's mkfs (e2fsprogs, xfsprogs, btrfs-progs), inWork does not run
// and the running test is skipped, saying why.
void RunOnPowerCutDisk(
    DiskFileSystem inKind,
    const std::function<void(const std::string& inFolder, const std::function<void()>& inCutPower)>& inWork);

// On a power-cut disk of the kind, in its folder (which each function gets): inBefore makes what stands there
// before (on the disk then), inOperation runs, the power goes at once after it, and inAfter looks at what is
// left.
void CutPowerRightAfter(DiskFileSystem inKind, const std::function<void(const std::string&)>& inBefore,
                        const std::function<void(const std::string&)>& inOperation,
                        const std::function<void(const std::string&)>& inAfter);

// The journaling kinds, for the cases of a test, and the names of all ("Ext4", "Xfs", "Btrfs", "Ext2").
inline constexpr DiskFileSystem kDiskFileSystems[] = {DiskFileSystem::kExt4, DiskFileSystem::kXfs,
                                                      DiskFileSystem::kBtrfs};
std::string DiskFileSystemCaseName(const ::testing::TestParamInfo<DiskFileSystem>& inInfo);
// The kind's name in a failure's text.
void PrintTo(DiskFileSystem inKind, std::ostream* outStream);

}  // namespace travok::testing
