#include "foundation/core/PUNIXFileData.h"

#include "foundation/core/PUNIXDescriptor.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The most that one in-kernel copy is asked for.
constexpr off_t kLargestStep = off_t(1) << 30;

bool IsInKernelRefusal(int inError)
{
    return inError == EXDEV || inError == ENOSYS || inError == EINVAL || inError == EOPNOTSUPP;
}

// The bytes from inStart to inEnd by reading and writing; stops early where the source ends.
bool CopyRegionByWriting(int inFrom, int inTo, off_t inStart, off_t inEnd)
{
    std::vector<char> buffer(1 << 16);
    for (off_t at = inStart; at < inEnd;) {
        const size_t wanted = size_t(std::min<off_t>(off_t(buffer.size()), inEnd - at));
        const ssize_t count = ::pread(inFrom, buffer.data(), wanted, at);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (::lseek(inTo, at, SEEK_SET) < 0 || !PUNIXWriteAll(inTo, buffer.data(), size_t(count)))
            return false;
        at += count;
    }
    return true;
}

// One region of data; ioInKernel turns false for good once the file systems refuse the in-kernel copy.
bool CopyRegion(int inFrom, int inTo, off_t inStart, off_t inEnd, bool& ioInKernel)
{
    off_t from = inStart;
    off_t to = inStart;
    while (ioInKernel && from < inEnd) {
        const ssize_t count =
            ::copy_file_range(inFrom, &from, inTo, &to, size_t(std::min(inEnd - from, kLargestStep)), 0);
        if (count > 0)
            continue;
        if (count == 0)
            return true;  // the source ended early: it shrank meanwhile
        if (errno == EINTR)
            continue;
        if (!IsInKernelRefusal(errno))
            return false;
        ioInKernel = false;
    }
    return CopyRegionByWriting(inFrom, inTo, from, inEnd);
}

}  // namespace

bool PUNIXCopyFileData(int inFrom, int inTo)
{
    bool inKernel = true;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(inFrom, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // no data beyond: the rest is a hole up to the end
        // A file system that cannot tell its holes holds data everywhere.
        const bool told = data >= 0;
        if (!told && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        const off_t start = told ? data : at;
        const off_t end = told ? ::lseek(inFrom, start, SEEK_HOLE) : ::lseek(inFrom, 0, SEEK_END);
        if (end < 0)
            return false;
        if (!CopyRegion(inFrom, inTo, start, end, inKernel))
            return false;
        if (end <= start || !told)
            break;
        at = end;
    }
    const off_t size = ::lseek(inFrom, 0, SEEK_END);
    return size >= 0 && ::ftruncate(inTo, size) == 0;
}
