#include "foundation/services/PMacLockFileImp.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GFileKind.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/PUNIXFileContents.h"

#include <fcntl.h>
#include <unistd.h>
#include <boost/interprocess/exceptions.hpp>
#include <cerrno>

namespace {

bool SetWholeFileLock(int inDescriptor, short inType)
{
    struct flock lock {};
    lock.l_type = inType;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(inDescriptor, F_OFD_SETLK, &lock) == 0;
}

constexpr int32 kTemporaryFileKind = 9;

// Opens the lock file, never through a link and never relative to the current
// folder; a missing file is created with its folders first.
int OpenCreating(const GPathName& inPath)
{
    if (inPath.IsRelative())
        return -1;
    if (!GFileSystem::IsFile(inPath)) {
        GPathName created(inPath);
        GFileSystem::CreateFileOfKind(created, GFileKind::FindByKind(kTemporaryFileKind), false);
    }
    GBuffer path = PUNIXSystemPathBytes(inPath);
    return ::open(path.GetCString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
}

}  // namespace

PMacLockFileImp::PMacLockFileImp(const GPathName& inPath) : mPath(inPath) {}

PMacLockFileImp::PMacLockFileImp(const PMacLockFileImp& inOther)
    : GLockFileImp(), mPath(inOther.mPath), mMode(inOther.mMode)
{}

PMacLockFileImp::~PMacLockFileImp()
{
    CloseDescriptor();
}

void PMacLockFileImp::CloseDescriptor()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = -1;
}

void PMacLockFileImp::OpenLockFile()
{
    int descriptor = OpenCreating(mPath);
    if (descriptor < 0) {
        mMode = 0;
        throw GSimpleException(GErrorID::kCouldNotLock);
    }
    CloseDescriptor();
    mDescriptor = descriptor;
}

void PMacLockFileImp::CreateLockFile()
{
    int descriptor = OpenCreating(mPath);
    if (descriptor < 0)
        throw GSimpleException(GErrorID::kCouldNotLock);
    ::close(descriptor);
}

bool PMacLockFileImp::Lock(int inMode)
{
    if (mMode != 0)
        return false;
    OpenLockFile();
    // Any other mode takes no lock: the object stays unlocked, which answers a request for mode 0.
    if (inMode != 1 && inMode != 2)
        return inMode == 0;
    if (SetWholeFileLock(mDescriptor, inMode == 1 ? F_RDLCK : F_WRLCK)) {
        mMode = inMode;
        return true;
    }
    if (errno == EAGAIN || errno == EACCES)
        return false;
    throw GSimpleException(GErrorID::kCouldNotLock);
}

void PMacLockFileImp::Unlock()
{
    if (mMode != 1 && mMode != 2)
        return;
    if (!SetWholeFileLock(mDescriptor, F_UNLCK))
        throw boost::interprocess::interprocess_exception(
            boost::interprocess::error_info(boost::interprocess::system_error_code()));
    mMode = 0;
}

bool PMacLockFileImp::IsLockedAs(int inMode) const
{
    return mMode == inMode;
}

const GPathName& PMacLockFileImp::GetPathName() const
{
    return mPath;
}
