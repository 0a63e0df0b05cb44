#include "foundation/core/PMacItemCopy.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

using namespace PMacFileSupport;

namespace {

bool CopyByWriting(int inFrom, int inTo)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t count = ::read(inFrom, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!PUNIXWriteAll(inTo, buffer.data(), size_t(count)))
            return false;
    }
}

// In-kernel copy where the file systems allow it, plain reading and writing otherwise.
bool CopyContents(int inFrom, int inTo)
{
    for (;;) {
        ssize_t count = ::copy_file_range(inFrom, nullptr, inTo, nullptr, 1 << 30, 0);
        if (count == 0)
            return true;
        if (count < 0) {
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
                return CopyByWriting(inFrom, inTo);
            return false;
        }
    }
}

[[noreturn]] void ThrowNeverRead(const std::string& inSource, const char* inKind)
{
    ThrowText(GErrorID::kPlatformFileError,
              "Cannot copy " + EscapedText(inSource) + ": it is " + inKind + ", which a copy never reads.");
}

}  // namespace

namespace PMacItemCopy {

void CopyUserAttributes(int inFrom, int inTo, Purpose inPurpose)
{
    ssize_t size = ::flistxattr(inFrom, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(inFrom, names.data(), names.size());
    for (ssize_t at = 0; at < size;) {
        std::string name(names.data() + at);
        at += ssize_t(name.size()) + 1;
        if (name.rfind("user.", 0) != 0 || (name == kLockedAttribute && inPurpose != Purpose::kMove))
            continue;
        ssize_t length = ::fgetxattr(inFrom, name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(size_t(length) + 1);
        length = ::fgetxattr(inFrom, name.c_str(), value.data(), value.size());
        if (length >= 0)
            ::fsetxattr(inTo, name.c_str(), value.data(), size_t(length), 0);
    }
}

void CopyLink(const std::string& inSource, const std::string& inDestination)
{
    std::vector<char> target(4096);
    ssize_t length = ::readlink(inSource.c_str(), target.data(), target.size());
    if (length < 0 || size_t(length) == target.size())
        PMacFileSystemImp::ThrowSystemError(length < 0 ? errno : ENAMETOOLONG);
    if (::symlink(std::string(target.data(), size_t(length)).c_str(), inDestination.c_str()) != 0)
        PMacFileSystemImp::ThrowSystemError(errno);
}

void CopyRegularFile(const std::string& inSource, const struct stat& inStatus,
                     const std::string& inDestination, Purpose inPurpose)
{
    CopyRegularFileAt(AT_FDCWD, inSource, inSource, inStatus, AT_FDCWD, inDestination, inPurpose);
}

void CopyRegularFileAt(int inFolder, const std::string& inName, const std::string& inSource,
                       const struct stat& inStatus, int inCopyFolder, const std::string& inCopyName,
                       Purpose inPurpose)
{
    if (const char* kind = PMacFileLeftBehind::KindOf(inStatus.st_mode))
        ThrowNeverRead(inSource, kind);
    PUNIXDescriptor from(::openat(inFolder, inName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (from.Get() < 0 || ::fstat(from.Get(), &status) != 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    if (S_ISDIR(status.st_mode))
        PMacFileSystemImp::ThrowSystemError(EISDIR);
    if (!S_ISREG(status.st_mode))
        ThrowNeverRead(inSource, "no regular file");
    PUNIXDescriptor to(::openat(inCopyFolder, inCopyName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 0777));
    if (to.Get() < 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    CopyUserAttributes(from.Get(), to.Get(), inPurpose);
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (inPurpose == Purpose::kCopyWithPermissions)
        times[1].tv_nsec = 0;
    // After the data: writing takes a set-user-ID or set-group-ID bit away.
    const bool copied = CopyContents(from.Get(), to.Get())
                        && (inPurpose == Purpose::kCopy || ::fchmod(to.Get(), status.st_mode & 07777) == 0)
                        && ::futimens(to.Get(), times) == 0;
    if (!copied) {
        int error = errno;
        ::unlinkat(inCopyFolder, inCopyName.c_str(), 0);
        PMacFileSystemImp::ThrowSystemError(error);
    }
}

}  // namespace PMacItemCopy
