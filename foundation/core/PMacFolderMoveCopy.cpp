#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The copy a move between file systems makes of a folder: the tree as it stands, nothing followed.
// Links keep their texts, so that a link to a folder outside the tree never brings that folder along
// and a link up the tree is no cycle; hard links within the tree stay one file.

using PMacItemCopy::Purpose;

namespace {

// The copies of files with more than one name, by the source's identity: a later name of the same file
// becomes a hard link to the first copy.
using MovedFiles = std::map<std::pair<dev_t, ino_t>, std::string>;

[[noreturn]] void ThrowAt(const std::string& inText)
{
    const int error = errno;
    const GPathName shown = PMacFileSystemImp::FromSystemText(PMacHiddenParts::ShownPath(inText));
    GExceptionContextGuard context(shown);
    PMacFileSystemImp::ThrowSystemError(error);
}

// The permissions (access lists too), user attributes and dates of a folder whose items are in place.
void FinishMovedFolder(const std::string& inSource, const struct stat& inStatus, const std::string& inCopy)
{
    PUNIXDescriptor from(::open(inSource.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    PUNIXDescriptor to(::open(inCopy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (from.Get() < 0)
        ThrowAt(inSource);
    if (to.Get() < 0)
        ThrowAt(inCopy);
    PMacItemCopy::CopyUserAttributes(from.Get(), to.Get(), Purpose::kMove, inSource);
    // What the copy's file system refuses of these is told, never a failure: the items are in place.
    PMacItemCopy::CarryPermissions(from.Get(), to.Get(), inStatus.st_mode, true, inSource);
    const struct timespec times[2] = {inStatus.st_atim, inStatus.st_mtim};
    if (::futimens(to.Get(), times) != 0)
        PMacFileLeftBehind::TellNotKept(inSource, "dates", errno);
    PMacItemCopy::SettleFolder(to.Get(), inSource);
}

void CopyMovedFile(const std::string& inSource, const struct stat& inStatus, const std::string& inCopy,
                   MovedFiles& ioFiles)
{
    if (inStatus.st_nlink > 1) {
        const auto known = ioFiles.find({inStatus.st_dev, inStatus.st_ino});
        if (known != ioFiles.end()) {
            if (::link(known->second.c_str(), inCopy.c_str()) != 0)
                ThrowAt(inCopy);
            return;
        }
        ioFiles.emplace(std::make_pair(inStatus.st_dev, inStatus.st_ino), inCopy);
    }
    PMacItemCopy::CopyRegularFile(inSource, inStatus, inCopy, Purpose::kMove);
}

void CopyMovedLink(const std::string& inSource, const struct stat& inStatus, const std::string& inCopy)
{
    PMacItemCopy::CopyLink(inSource, inCopy);
    const struct timespec times[2] = {inStatus.st_atim, inStatus.st_mtim};
    ::utimensat(AT_FDCWD, inCopy.c_str(), times, AT_SYMLINK_NOFOLLOW);  // a date is no reason to fail
}

void CopyMovedFolder(const GPathName& inSource, const struct stat& inStatus, const std::string& inCopy,
                     MovedFiles& ioFiles, PMacHiddenParts::PartLock* outLock = nullptr);

void CopyMovedItem(const GPathName& inItem, const std::string& inText, const struct stat& inStatus,
                   const std::string& inCopy, MovedFiles& ioFiles)
{
    if (S_ISDIR(inStatus.st_mode))
        CopyMovedFolder(inItem, inStatus, inCopy, ioFiles);
    else if (S_ISLNK(inStatus.st_mode))
        CopyMovedLink(inText, inStatus, inCopy);
    else if (const char* kind = PMacFileLeftBehind::KindOf(inStatus.st_mode))
        PMacFileLeftBehind::TellNotCopied(inText, kind);
    else
        CopyMovedFile(inText, inStatus, inCopy, ioFiles);
}

// An item whose copy failed because its name stood in the new folder already: one copied before it has
// a name that the file system takes for the same.
void RefuseNameClash(const std::string& inSource, const std::string& inCopy,
                     const std::vector<std::string>& inCopied, const std::string& inName)
{
    PUNIXDescriptor folder(::open(inCopy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat there;
    if (folder.Get() < 0 || ::fstatat(folder.Get(), inName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const std::string other = PMacFileSupport::OtherNameOf(folder.Get(), inCopied, inName, there);
    if (!other.empty())
        PMacFileSupport::ThrowNameClash(PMacFileSupport::JoinText(inSource, other),
                                        PMacFileSupport::JoinText(inSource, inName), inCopy);
}

void CopyMovedFolder(const GPathName& inSource, const struct stat& inStatus, const std::string& inCopy,
                     MovedFiles& ioFiles, PMacHiddenParts::PartLock* outLock)
{
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    // Listed first: a folder that cannot be listed, or holds a name that is no text, fails before its
    // copy is begun. The copy stays the user's alone until its permissions are set.
    const std::vector<GPathName> items = PMacFolderWalk::ListItems(inSource);
    if (outLock != nullptr) {
        const GPathName shown = PMacFileSystemImp::FromSystemText(PMacHiddenParts::ShownPath(inCopy));
        GExceptionContextGuard context(shown);
        PMacHiddenParts::MakeFolderPart(inCopy, *outLock);
    } else if (::mkdir(inCopy.c_str(), S_IRWXU) != 0) {
        ThrowAt(inCopy);
    }
    std::vector<std::string> copied;
    for (const GPathName& item : items) {
        const std::string text = PMacFileSystemImp::ToSystemText(item);
        const std::string name = PMacFileSupport::NameText(text);
        const std::string copy = PMacFileSupport::JoinText(inCopy, name);
        struct stat status;
        if (!PMacFileSupport::LStat(text, status))
            ThrowAt(text);
        try {
            CopyMovedItem(item, text, status, copy, ioFiles);
        } catch (const GException&) {
            RefuseNameClash(source, inCopy, copied, name);
            throw;
        }
        copied.push_back(name);
    }
    FinishMovedFolder(source, inStatus, inCopy);
}

}  // namespace

void PMacFolderWalk::CopyFolderTreeAsMoved(const GPathName& inSource, const GPathName& inDestination,
                                           PMacHiddenParts::PartLock* outLock)
{
    PMacFileSystemImp::CheckPath(inSource);
    PMacFileSystemImp::CheckPath(inDestination);
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    struct stat status;
    if (!PMacFileSupport::LStat(source, status))
        ThrowAt(source);
    if (!S_ISDIR(status.st_mode))
        PMacFileSystemImp::ThrowSystemError(ENOTDIR);
    MovedFiles files;
    const std::string copy = PMacFileSystemImp::ToSystemText(inDestination);
    if (outLock == nullptr) {
        CopyMovedFolder(inSource, status, copy, files);
        return;
    }
    // The tree grows under a hidden name: its files are synced together once it is whole.
    PMacItemCopy::HiddenTree tree(copy);
    CopyMovedFolder(inSource, status, copy, files, outLock);
    tree.Finish(outLock->Get(), copy);
}
