/*
 * Opens, reads, writes and locks one file through a POSIX descriptor. mDescriptor is -1 while the
 * file is closed. Open replaces any previous descriptor only after the new open has succeeded, and
 * takes the flock and PUNIXFileLocks locks before storing the new number. Read and Write keep a
 * logical position and a known size up to date through AdvancePosition. Failures are thrown as
 * PUNIXSystemException carrying errno.
 */
#include "foundation/core/PUNIXFileImp.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PUNIXSystemException.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// The path as the system takes it; an empty or relative path throws 40068.
std::string SystemText(const GPathName& inPath)
{
    PMacFileSystemImp::CheckPath(inPath);
    return PMacFileSystemImp::ToSystemText(inPath);
}

// A failure always throws, also in the unlikely case that errno was left at 0.
void Check(bool inSucceeded)
{
    if (!inSucceeded)
        throw PUNIXSystemException(errno != 0 ? errno : EIO);
}

// Truncation forces O_RDWR, because O_TRUNC with O_RDONLY has no defined effect. kWrite alone
// gives O_WRONLY; kRead alone, or no flag, gives O_RDONLY.
int AccessMode(int32 inFlags)
{
    const bool read = (inFlags & PUNIXFileImp::kRead) != 0;
    const bool write = (inFlags & PUNIXFileImp::kWrite) != 0;
    const bool truncate = (inFlags & PUNIXFileImp::kTruncate) != 0;
    if ((read && write) || truncate)
        return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;
}

// Write without kSharedWrite is exclusive; otherwise read without kSharedRead is shared. For
// example, kRead|kWrite|kSharedWrite gives kShared.
PUNIXFileLocks::Kind LockKind(int32 inFlags)
{
    if ((inFlags & (PUNIXFileImp::kWrite | PUNIXFileImp::kSharedWrite)) == PUNIXFileImp::kWrite)
        return PUNIXFileLocks::Kind::kExclusive;
    if ((inFlags & (PUNIXFileImp::kRead | PUNIXFileImp::kSharedRead)) == PUNIXFileImp::kRead)
        return PUNIXFileLocks::Kind::kShared;
    return PUNIXFileLocks::Kind::kNone;
}

}  // namespace

PUNIXFileImp::~PUNIXFileImp() = default;

void PUNIXFileImp::Open(int32 inFlags)
{
    const GPathName& pathName = GetPathName();
    const std::string path = SystemText(pathName);
    int openFlags = AccessMode(inFlags) | O_NONBLOCK | O_CLOEXEC;
    if (inFlags & kTruncate)
        openFlags |= O_TRUNC;
    // The parent folder is made first, because O_CREAT makes only the last element. The 0600 mode
    // applies only to a newly created file.
    if (inFlags & kCreate) {
        const GPathName parent = pathName.GetParent();
        if (!PMacFileSystemImp::IsFolder(parent))
            PMacFileSystemImp::CreateFolder(parent);
        openFlags |= O_CREAT;
    }
    const int descriptor = open(path.c_str(), openFlags, 0600);
    Check(descriptor >= 0);
    try {
        // The old descriptor is closed only once the new one exists. If closing it or taking the
        // locks throws, the new descriptor is closed, so nothing leaks.
        Close();
        TakeLocks(descriptor, inFlags);
    } catch (...) {
        close(descriptor);
        throw;
    }
    mDescriptor = descriptor;
}

void PUNIXFileImp::TakeLocks(int inDescriptor, int32 inFlags)
{
    if (inFlags & (kSharedRead | kSharedWrite)) {
        // Linux has no shared-lock open flag: take the same lock with flock.
        Check(flock(inDescriptor, LOCK_SH | LOCK_NB) == 0 || errno == ENOTSUP);
    }
    mLock = PUNIXFileLocks::Acquire(inDescriptor, LockKind(inFlags));
}

void PUNIXFileImp::Close()
{
    if (mDescriptor < 0)
        return;
    // Locks are released while the descriptor is still valid.
    PUNIXFileLocks::Release(mLock);
    const int descriptor = mDescriptor;
    // Linux frees the number even when close reports an error: never close it twice.
    mDescriptor = -1;
    Check(close(descriptor) == 0);
}

void PUNIXFileImp::Reopen(int32 inFlags)
{
    Close();
    Open(inFlags);
}

int32 PUNIXFileImp::Read(GBuffer& out, int32 inSize)
{
    // Room for inSize bytes is made before read writes into the buffer's data. A return of 0 means
    // end of file.
    out.Reserve(inSize);
    ssize_t count;
    do {
        count = read(mDescriptor, out.GetData(), size_t(inSize));
    } while (count < 0 && errno == EINTR);
    Check(count >= 0);
    out.SetLength(int32(count < 0 ? 0 : count));
    AdvancePosition(out.GetLength());
    return out.GetLength();
}

int32 PUNIXFileImp::Write(const GBuffer& inData)
{
    const uint8* bytes = inData.GetData();
    int32 left = inData.GetLength();
    while (left > 0) {
        const ssize_t count = write(mDescriptor, bytes, size_t(left));
        if (count < 0 && errno == EINTR)
            continue;
        // A write of 0 is reported as EIO. The bytes already written still move the position
        // before the throw.
        if (count <= 0) {
            const int error = count == 0 ? EIO : errno;
            AdvancePosition(inData.GetLength() - left);
            throw PUNIXSystemException(error);
        }
        bytes += count;
        left -= int32(count);
    }
    AdvancePosition(inData.GetLength());
    return inData.GetLength();
}

// A negative logical position means it is unknown, so the real offset is read instead. The known
// size only grows: with position 100, count 20 and known size 110, both become 120.
void PUNIXFileImp::AdvancePosition(int64 inCount)
{
    const int64 position = GetLogicalPosition();
    const int64 next = position < 0 ? GetPosition() : position + inCount;
    SetLogicalPosition(next);
    const int64 size = GetKnownSize();
    if (size >= 0 && size < next)
        SetKnownSize(next);
}

// A file that is not open is looked up by path. A missing file gives -1, and any other failure
// throws.
int64 PUNIXFileImp::GetSize()
{
    struct stat status {};
    if (mDescriptor >= 0) {
        // fstat leaves the offset alone, so a pending seek keeps its target.
        Check(fstat(mDescriptor, &status) == 0);
        return int64(status.st_size);
    }
    const std::string path = SystemText(GetPathName());
    if (stat(path.c_str(), &status) == 0)
        return int64(status.st_size);
    if (errno == ENOENT)
        return -1;
    throw PUNIXSystemException(errno);
}

int64 PUNIXFileImp::GetPosition()
{
    const off_t position = lseek(mDescriptor, 0, SEEK_CUR);
    Check(position >= 0);
    return int64(position);
}

// A negative logical position means no seek is pending. The offset is moved only when it differs
// from the target.
void PUNIXFileImp::SeekToPosition()
{
    const int64 target = GetLogicalPosition();
    if (target < 0 || GetPosition() == target)
        return;
    Check(lseek(mDescriptor, off_t(target), SEEK_SET) >= 0);
}

// Nothing is held back: Write hands every byte to the kernel before it returns.
void PUNIXFileImp::Flush() {}

// OFD locks belong to the open file description, not to the process, so closing another descriptor
// on the same file does not drop them. errno is cleared first, so that a stale ENOTSUP is not
// mistaken for this call's result.
void PUNIXFileImp::LockRange(int64 inStart, int64 inLength, bool inLock, bool inExclusive)
{
    struct flock lock {};
    lock.l_type = short(!inLock ? F_UNLCK : inExclusive ? F_WRLCK : F_RDLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(inStart);
    lock.l_len = off_t(inLength);
    errno = 0;
    if (fcntl(mDescriptor, F_OFD_SETLK, &lock) != 0 && errno != ENOTSUP)
        throw PUNIXSystemException(errno);
}

bool PUNIXFileImp::IsLockedByAnotherProcess(const GPathName& inPath)
{
    PMacFileSystemImp::CheckPath(inPath);
    GPathName target = inPath;
    // An alias is resolved first, so the lock test is made on the item it points to.
    if (PMacFileSystemImp::IsAlias(inPath))
        PMacFileSystemImp::ResolveAliases(inPath, target);
    return IsItemLockedByAnotherProcess(target);
}

bool PUNIXFileImp::IsItemLockedByAnotherProcess(const GPathName& inItem)
{
    const std::string path = SystemText(inItem);
    // Opened read-only only to ask about locks. The descriptor is closed on both the normal and
    // the throwing path.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Check(descriptor >= 0);
    bool locked;
    try {
        locked = PUNIXFileLocks::IsLockedByAnotherProcess(descriptor);
    } catch (...) {
        close(descriptor);
        throw;
    }
    close(descriptor);  // our own locks sit on descriptors of their own and survive this
    return locked;
}
