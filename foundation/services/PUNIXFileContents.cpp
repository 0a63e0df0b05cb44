#include "foundation/services/PUNIXFileContents.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>

namespace {

// Paths must be absolute: a relative one would depend on the current folder.
GBuffer CheckedSystemPath(const GPathName& inPath)
{
    if (inPath.IsRelative())
        throw GSimpleException(GErrorID::kInvalidPath);
    return PUNIXSystemPathBytes(inPath);
}

[[noreturn]] void ThrowForErrno(int inError)
{
    bool denied = inError == EACCES || inError == EPERM || inError == ELOOP;
    throw GSimpleException(denied ? GErrorID::kAccessDenied : GErrorID::kIOError);
}

mode_t NewFileMode(const char* inPath)
{
    struct stat info {};
    if (::stat(inPath, &info) == 0)
        return info.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void CreateParentFolders(const char* inPath)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(inPath).parent_path(), error);
    if (error)
        ThrowForErrno(error.value());
}

}  // namespace

GBuffer PUNIXSystemPathBytes(const GPathName& inPath)
{
    return inPath.GetSystemPath().ToBuffer(GUTF8Encoding::GetDefault());
}

bool PUNIXReadAll(int inDescriptor, GBuffer& outBytes)
{
    outBytes.SetLength(0);
    char block[8192];
    for (;;) {
        ssize_t count = ::read(inDescriptor, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EISDIR)
            return false;
        if (count < 0)
            ThrowForErrno(errno);
        if (count == 0)
            return true;
        outBytes.Append(block, int32(count));
    }
}

bool PUNIXReadFileContents(const GPathName& inPath, GBuffer& outBytes, bool inNoFollow)
{
    GBuffer path = CheckedSystemPath(inPath);
    int flags = O_RDONLY | O_CLOEXEC | (inNoFollow ? O_NOFOLLOW : 0);
    PUNIXDescriptor file(::open(path.GetCString(), flags));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        ThrowForErrno(errno);
    }
    return PUNIXReadAll(file.Get(), outBytes);
}

void PUNIXReplaceFileContents(const GPathName& inPath, const GBuffer& inBytes)
{
    GBuffer path = CheckedSystemPath(inPath);
    CreateParentFolders(path.GetCString());
    GBuffer temporary = path;
    temporary += ".XXXXXX";
    PUNIXDescriptor file(::mkostemp(temporary.GetOwnedCString(), O_CLOEXEC));
    if (file.Get() < 0)
        ThrowForErrno(errno);
    try {
        if (!PUNIXWriteAll(file.Get(), inBytes.GetData(), size_t(inBytes.GetLength())))
            ThrowForErrno(errno);
        if (::fchmod(file.Get(), NewFileMode(path.GetCString())) != 0 || ::fsync(file.Get()) != 0)
            ThrowForErrno(errno);
        if (::close(file.Take()) != 0 || ::rename(temporary.GetCString(), path.GetCString()) != 0)
            ThrowForErrno(errno);
    } catch (...) {
        ::unlink(temporary.GetCString());
        throw;
    }
}
