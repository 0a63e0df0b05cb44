#include "foundation/services/PTraceFiles.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "foundation/services/PUNIXFileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

bool IsOwnedFolder(const GBuffer& inFolder)
{
    struct stat info {};
    return ::lstat(inFolder.GetCString(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsOwnedFile(int inDescriptor)
{
    struct stat info {};
    return ::fstat(inDescriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

GBuffer FolderOf(const GPathName& inFile)
{
    return PUNIXSystemPathBytes(inFile.GetParent());
}

bool SetWriteLock(int inDescriptor)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(inDescriptor, F_OFD_SETLK, &lock) == 0;
}

class DescriptorStream : public GOutStream {
public:
    explicit DescriptorStream(int inDescriptor) : mDescriptor(inDescriptor) {}

    int32 Write(const GBuffer& inData) override
    {
        if (!PUNIXWriteAll(mDescriptor.Get(), inData.GetData(), size_t(inData.GetLength())))
            throw GSimpleException(GErrorID::kIOError);
        return inData.GetLength();
    }

private:
    PUNIXDescriptor mDescriptor;
};

}  // namespace

bool PTraceFiles::ReadSettings(const GPathName& inFile, GBuffer& outBytes)
{
    if (!IsOwnedFolder(FolderOf(inFile)))
        return false;
    GBuffer path = PUNIXSystemPathBytes(inFile);
    int descriptor = ::open(path.GetCString(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    bool read = false;
    try {
        read = IsOwnedFile(descriptor) && PUNIXReadAll(descriptor, outBytes);
    } catch (const GException&) {
        read = false;
    }
    ::close(descriptor);
    return read;
}

bool PTraceFiles::Exists(const GPathName& inFile)
{
    struct stat info {};
    return ::lstat(PUNIXSystemPathBytes(inFile).GetCString(), &info) == 0;
}

bool PTraceFiles::IsLocked(const GPathName& inFile)
{
    int descriptor = ::open(PUNIXSystemPathBytes(inFile).GetCString(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool locked = ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return locked;
}

GOutStream* PTraceFiles::OpenOutput(const GPathName& inFile)
{
    GBuffer folder = FolderOf(inFile);
    if (::mkdir(folder.GetCString(), 0700) != 0 && errno != EEXIST)
        throw GSimpleException(GErrorID::kIOError);
    if (!IsOwnedFolder(folder))
        throw GSimpleException(GErrorID::kAccessDenied);
    GBuffer path = PUNIXSystemPathBytes(inFile);
    int descriptor =
        ::open(path.GetCString(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0)
        throw GSimpleException(errno == ELOOP || errno == EACCES ? GErrorID::kAccessDenied
                                                                 : GErrorID::kIOError);
    if (!IsOwnedFile(descriptor)) {
        ::close(descriptor);
        throw GSimpleException(GErrorID::kAccessDenied);
    }
    if (!SetWriteLock(descriptor) || ::ftruncate(descriptor, 0) != 0) {
        ::close(descriptor);
        throw GSimpleException(GErrorID::kIOError);
    }
    return new DescriptorStream(descriptor);
}
