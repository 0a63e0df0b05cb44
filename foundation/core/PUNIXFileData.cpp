#include "foundation/core/PUNIXFileData.h"

#include "foundation/core/PUNIXDescriptor.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The most that one in-kernel copy is asked for.
constexpr off_t kLargestStep = off_t(1) << 30;
constexpr size_t kBufferSize = size_t(1) << 16;

bool IsInKernelRefusal(int inError)
{
    return inError == EXDEV || inError == ENOSYS || inError == EINVAL || inError == EOPNOTSUPP;
}

// Whether the file's size says nothing of what reading it gives: the kernel's own files (/proc, /sys
// and their kind) say 0 or a page whatever they hold, and so does any file that claims to be empty.
bool SizeTellsNothing(int inFile, off_t inSize)
{
    if (inSize == 0)
        return true;
    struct statfs fileSystem;
    if (::fstatfs(inFile, &fileSystem) != 0)
        return false;
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The bytes from inStart to inEnd by reading and writing; where the source ends early, outEnd says where.
bool CopyRegionByWriting(int inFrom, int inTo, off_t inStart, off_t inEnd, off_t& outEnd)
{
    std::vector<char> buffer(kBufferSize);
    for (outEnd = inStart; outEnd < inEnd;) {
        const size_t wanted = size_t(std::min<off_t>(off_t(buffer.size()), inEnd - outEnd));
        const ssize_t count = ::pread(inFrom, buffer.data(), wanted, outEnd);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (::lseek(inTo, outEnd, SEEK_SET) < 0 || !PUNIXWriteAll(inTo, buffer.data(), size_t(count)))
            return false;
        outEnd += count;
    }
    return true;
}

// One region of data; ioInKernel turns false for good once the file systems refuse the in-kernel copy.
// outEnd is where the copy of the region ended: before inEnd where the source ended early (it shrank).
bool CopyRegion(int inFrom, int inTo, off_t inStart, off_t inEnd, bool& ioInKernel, off_t& outEnd)
{
    off_t from = inStart;
    off_t to = inStart;
    while (ioInKernel && from < inEnd) {
        const ssize_t count =
            ::copy_file_range(inFrom, &from, inTo, &to, size_t(std::min(inEnd - from, kLargestStep)), 0);
        if (count > 0)
            continue;
        if (count == 0) {
            outEnd = from;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (!IsInKernelRefusal(errno))
            return false;
        ioInKernel = false;
    }
    return CopyRegionByWriting(inFrom, inTo, from, inEnd, outEnd);
}

// Everything the source gives from inStart on, read to its end whatever its size said; outEnd is where it
// ended.
bool CopyToTheEnd(int inFrom, int inTo, off_t inStart, off_t& outEnd)
{
    if (::lseek(inFrom, inStart, SEEK_SET) < 0 || ::lseek(inTo, inStart, SEEK_SET) < 0)
        return false;
    std::vector<char> buffer(kBufferSize);
    for (outEnd = inStart;;) {
        const ssize_t count = ::read(inFrom, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!PUNIXWriteAll(inTo, buffer.data(), size_t(count)))
            return false;
        outEnd += count;
    }
}

// The regions of data one after the other, the holes between them left as holes. outEnd is where the
// source ended as the copy found it: where a region ended early, or where the last hole ended, by the
// size the source had before that hole was found (inSize, the size it had when it was opened: data
// appended later is found as data, not as a hole) and had still after (it may have shrunk). So what is
// appended to the source after its last data was found is left out, and never becomes a zero tail.
// outWritten is where the last region copied ended: the copy's size before a hole at its end.
bool CopyRegions(int inFrom, int inTo, off_t inSize, off_t& outEnd, off_t& outWritten)
{
    bool inKernel = true;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(inFrom, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data beyond: the rest is a hole up to the end.
            const off_t sizeAfter = ::lseek(inFrom, 0, SEEK_END);
            if (sizeAfter < 0)
                return false;
            outEnd = std::max(at, std::min(inSize, sizeAfter));
            return true;
        }
        // A file system that cannot tell its holes holds data everywhere.
        if (data < 0) {
            const bool copied =
                (errno == EINVAL || errno == EOPNOTSUPP) && CopyToTheEnd(inFrom, inTo, at, outEnd);
            outWritten = outEnd;
            return copied;
        }
        const off_t hole = ::lseek(inFrom, data, SEEK_HOLE);
        if (hole < 0)
            return false;
        if (!CopyRegion(inFrom, inTo, data, hole, inKernel, outEnd))
            return false;
        outWritten = outEnd;
        if (outEnd < hole || hole <= data)
            return true;
        at = hole;
    }
}

// Whether the blocks the file has hold every byte of it: then it has no hole, and its data is copied as
// one region without asking where its holes lie. The kernel's own files have no blocks.
bool HoldsNoHole(const struct stat& inStatus)
{
    return inStatus.st_size > 0 && off_t(inStatus.st_blocks) * 512 >= inStatus.st_size;
}

}  // namespace

bool PUNIXCopyFileData(int inFrom, const struct stat& inStatus, int inTo)
{
    off_t end = 0;
    off_t written = 0;
    bool copied;
    if (HoldsNoHole(inStatus)) {
        bool inKernel = true;
        end = inStatus.st_size;
        copied = CopyRegion(inFrom, inTo, 0, inStatus.st_size, inKernel, end);
        written = end;
    } else if (SizeTellsNothing(inFrom, inStatus.st_size)) {
        copied = CopyToTheEnd(inFrom, inTo, 0, end);
        written = end;
    } else {
        copied = CopyRegions(inFrom, inTo, inStatus.st_size, end, written);
    }
    // Only a hole at the end needs the size set: some file systems (FAT through FUSE) refuse every
    // truncate, and a file written to its end has its size.
    return copied && (written >= end || ::ftruncate(inTo, end) == 0);
}
