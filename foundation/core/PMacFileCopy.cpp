#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacDisplacedItem.h"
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

// The user attributes (creator and type codes, resource fork) go with the copy; the locked flag does not.
void CopyUserAttributes(int inFrom, int inTo)
{
    ssize_t size = ::flistxattr(inFrom, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(inFrom, names.data(), names.size());
    for (ssize_t at = 0; at < size;) {
        std::string name(names.data() + at);
        at += ssize_t(name.size()) + 1;
        if (name.rfind("user.", 0) != 0 || name == kLockedAttribute)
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

[[noreturn]] void ThrowNeverRead(const std::string& inSource, const char* inKind)
{
    ThrowText(GErrorID::kPlatformFileError,
              "Cannot copy " + EscapedText(inSource) + ": it is " + inKind + ", which a copy never reads.");
}

// A new file with the source's data, permissions (under the umask), user
// attributes and modification date; a failed copy leaves nothing behind. A pipe,
// socket or device is never opened for reading (checked before, and again on the
// descriptor, opened without waiting, in case the item changed in between).
void CopyRegularFile(const std::string& inSource, const std::string& inDestination)
{
    if (const char* kind = PMacFileLeftBehind::LeftOutKind(inSource))
        ThrowNeverRead(inSource, kind);
    PUNIXDescriptor from(::open(inSource.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (from.Get() < 0 || ::fstat(from.Get(), &status) != 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    if (S_ISDIR(status.st_mode))
        PMacFileSystemImp::ThrowSystemError(EISDIR);
    if (!S_ISREG(status.st_mode))
        ThrowNeverRead(inSource, "no regular file");
    PUNIXDescriptor to(::open(inDestination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              status.st_mode & 0777));
    if (to.Get() < 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    CopyUserAttributes(from.Get(), to.Get());
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (!CopyContents(from.Get(), to.Get()) || ::futimens(to.Get(), times) != 0) {
        int error = errno;
        ::unlink(inDestination.c_str());
        PMacFileSystemImp::ThrowSystemError(error);
    }
}

// The copy grows under a hidden name beside the destination and takes the destination's name in one
// rename once whole (over a file that stands there with inReplace): an interrupted copy never leaves a
// part under the name other programs see. A link is copied as a link.
void CopyIntoPlace(const std::string& inSource, const std::string& inDestination, bool inReplace)
{
    struct stat status;
    if (!LStat(inSource, status))
        PMacFileSystemImp::ThrowSystemError(errno);
    const std::string hidden = HiddenSiblingText(inDestination, "copying");
    if (S_ISLNK(status.st_mode))
        CopyLink(inSource, hidden);
    else
        CopyRegularFile(inSource, hidden);
    const bool placed = inReplace ? ::rename(hidden.c_str(), inDestination.c_str()) == 0
                                  : RenameNoReplace(hidden, inDestination);
    if (!placed) {
        const int error = errno;
        ::unlink(hidden.c_str());
        PMacFileSystemImp::ThrowSystemError(error);
    }
}

}  // namespace

void PMacFileSystemImp::CopyFileInto(const GPathName& inFile, const GPathName& inDestinationFolder,
                                     GPathName& outNewPath, bool inReplace, bool inResolveSource)
{
    GPathName source = inFile;
    if (inResolveSource) {
        GExceptionContextGuard context(inFile);
        ThrowOSError(CocoaResolveAliases(inFile, source, nullptr));
    }
    GPathName folder = inDestinationFolder;
    {
        GExceptionContextGuard context(inDestinationFolder);
        if (CocoaIsAliasFile(inDestinationFolder))
            ThrowOSError(CocoaResolveAliases(inDestinationFolder, folder, nullptr));
    }
    outNewPath = GPathName(folder, GPathName(inFile.GetName()));
    const bool exists = IsFile(outNewPath);
    if (exists)
        PMacDisplacedItem::CheckReplacing(ToSystemText(source), outNewPath, inReplace);
    EnsureParentFolder(outNewPath);
    CopyIntoPlace(UsableText(source), UsableText(outNewPath), exists);
}

void PMacFileSystemImp::CopyFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                                 GPathName& outNewPath, bool inReplace)
{
    CopyFileInto(inFile, inDestinationFolder, outNewPath, inReplace, true);
}

void PMacFileSystemImp::CopyFileToPath(const GPathName& inSource, const GPathName& inDestination,
                                       bool inReplace, bool inFollowAliases)
{
    GPathName destination = inDestination;
    bool exists = IsFile(destination);
    if (inFollowAliases && exists) {
        destination = GetLinkTarget(destination);
        exists = IsFile(destination);
    }
    GPathName source = inFollowAliases ? GetLinkTarget(inSource) : inSource;
    if (exists)
        PMacDisplacedItem::CheckReplacing(ToSystemText(source), destination, inReplace);
    bool isLink;
    {
        GExceptionContextGuard context(source);
        isLink = !inFollowAliases && CocoaIsAliasFile(source);
    }
    EnsureParentFolder(destination);
    CopyIntoPlace(UsableText(source), UsableText(destination), exists);
    if (!isLink)
        SetWritable(destination, true);
}

// A copy that is never locked, with the source's data, attributes and dates; a
// link is copied as a link. Nothing at the destination is replaced.
void PMacFileSystemImp::CocoaCopyItem(const GPathName& inSource, const GPathName& inDestination)
{
    CopyIntoPlace(UsableText(inSource), UsableText(inDestination), false);
}
