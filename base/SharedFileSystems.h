#pragma once

// File systems that other machines may reach at the same time: network file systems, and FUSE ones not on
// a local disk, any of which may be a share (sshfs). A lock taken through one machine's mount is not seen
// through another's, nor are that machine's processes, so what a running operation there keeps can be told
// from what an ended one left only by its age. Header-only over the C library, so that the foundation
// library, the networking kit and the helper judge them the same way.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>

namespace travok::shared {

// How long an item on such a file system must have stayed unchanged before it counts as left by an
// operation that ended: a running one changes what it works on far more often.
inline constexpr time_t kQuietSeconds = 24 * 60 * 60;

inline constexpr unsigned long kFuseType = 0x65735546;

// The type (statfs) of the open item's file system: whether it is a network one or a FUSE one, and whether
// it lies on a local block device. False when it cannot be told.
struct FileSystemKind {
    bool network = false;
    bool fuse = false;
    // A FUSE file system on a block device (fuseblk: ntfs-3g, exfat-fuse) has the device's number, one
    // served from elsewhere (sshfs, bindfs) an anonymous one.
    bool onBlockDevice = false;
};

inline bool ReadFileSystemKind(int inItem, FileSystemKind& outKind)
{
    static const unsigned long kNetworkTypes[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x01021997,  // 9P
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x73757245,  // Coda
        0x00C36400,  // Ceph
        0x564C,      // NCP
    };
    struct statfs fileSystem;
    struct stat item;
    if (::fstatfs(inItem, &fileSystem) != 0 || ::fstat(inItem, &item) != 0)
        return false;
    const unsigned long type = static_cast<unsigned long>(fileSystem.f_type) & 0xFFFFFFFFul;
    outKind.network =
        std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), type) != std::end(kNetworkTypes);
    outKind.fuse = type == kFuseType;
    outKind.onBlockDevice = major(item.st_dev) != 0;
    return true;
}

// Whether the open item lies on a file system that other machines may reach: a network one, or a FUSE one
// that is not on a local block device (any of which may be a share, as sshfs). A FUSE file system on a
// local disk (ntfs-3g, exfat-fuse) is this machine's alone. One that cannot be told counts as shared.
inline bool MayBeSharedWithOtherMachines(int inItem)
{
    FileSystemKind kind;
    return !ReadFileSystemKind(inItem, kind) || kind.network || (kind.fuse && !kind.onBlockDevice);
}

// Whether the open item's file system may take writes that it fails only later, at the file's sync or
// close: network ones (a full server, a quota) and every FUSE one, whose process answers for them. One that
// cannot be told counts as such.
inline bool MayReportWriteFailuresLate(int inItem)
{
    FileSystemKind kind;
    return !ReadFileSystemKind(inItem, kind) || kind.network || kind.fuse;
}

// The newest change (status or data) of the entry inName of the open folder inFolder and, for a folder, of
// everything below it, links not followed. What cannot be read counts as changed just now.
inline time_t NewestChange(int inFolder, const char* inName)
{
    const time_t now = std::time(nullptr);
    struct stat status;
    if (::fstatat(inFolder, inName, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return now;
    time_t newest = std::max(status.st_ctime, status.st_mtime);
    if (!S_ISDIR(status.st_mode))
        return newest;
    const int folder = ::openat(inFolder, inName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* const stream = folder < 0 ? nullptr : ::fdopendir(folder);
    if (stream == nullptr) {
        if (folder >= 0)
            ::close(folder);
        return now;
    }
    while (const struct dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            newest = std::max(newest, NewestChange(::dirfd(stream), entry->d_name));
        if (newest >= now)
            break;
    }
    ::closedir(stream);
    return newest;
}

// Whether the entry inName of the open folder inFolder, with all it holds, has stayed unchanged for
// kQuietSeconds.
inline bool HasStayedQuiet(int inFolder, const char* inName)
{
    return NewestChange(inFolder, inName) + kQuietSeconds <= std::time(nullptr);
}

}  // namespace travok::shared
