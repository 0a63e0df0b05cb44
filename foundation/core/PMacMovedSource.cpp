/*
 * Removes the source of a move between file systems once its copy stands. CheckRemovable runs
 * before anything is copied. SetAsideChecked renames the source to a hidden checking name under a
 * PartLock, compares it with the copy, then renames it to a removing name, from which RemoveFolder
 * or RemoveFile takes it away. A failure brings the source back under its name, or beside it.
 */
#include "foundation/core/PMacMovedSource.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

using namespace PMacFileSupport;

namespace PMacMovedSource {

void CheckRemovable(const std::string& inSource)
{
    const std::string folder = ParentText(inSource);
    struct stat parent;
    struct stat item;
    // When the file system is read-only, or the status of the folder or item cannot be read,
    // nothing is checked and the move goes on.
    if (IsOnReadOnlyFileSystem(inSource) || !Stat(folder, parent) || !LStat(inSource, item))
        return;
    // With the sticky bit set, only root, the folder's owner or the item's owner may remove an
    // entry, so any other effective user is refused.
    const char* why = nullptr;
    // AT_EACCESS checks with the effective user's rights, which the removal runs with; removing an
    // entry needs both write and search on its folder.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        why = "this user may not change the folder it is in";
    else if ((parent.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && ::geteuid() != parent.st_uid
             && ::geteuid() != item.st_uid)
        why = "the folder it is in lets only the item's owner remove it";
    if (why != nullptr)
        ThrowText(GErrorID::kAccessDenied, "Cannot move \"" + EscapedText(inSource)
                                               + "\": it could not be removed from its place, as " + why
                                               + ".");
}

namespace {

// Renames the item to a free hidden name of the tag beside inNamed; false, errno telling why, when it cannot.
bool RenameToPart(const std::string& inItem, const std::string& inNamed, const char* inTag,
                  std::string& outPart)
{
    // Each attempt takes a fresh sibling name; only EEXIST leads to another try, so after 100
    // taken names errno is left at EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        outPart = PMacHiddenParts::SiblingFor(inNamed, inTag);
        if (RenameNoReplace(inItem, outPart))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

[[noreturn]] void ThrowNotSetAside(const std::string& inSource, int inError)
{
    ThrowText(GErrorID::kPlatformFileError, "Cannot set \"" + EscapedText(inSource)
                                                + "\" aside before its removal: " + std::strerror(inError)
                                                + ".");
}

// Renames the source to a free ".<name>.checking-..." in its folder (a kill leaves it to come back
// whole), held by ioLock from before the rename, and answers that path.
std::string SetAside(const std::string& inSource, PMacHiddenParts::PartLock& ioLock)
{
    // The lock is held before the rename, so the hidden name is covered from the moment it exists;
    // it is let go when the rename fails.
    ioLock.HoldExisting(inSource);
    std::string aside;
    if (RenameToPart(inSource, inSource, PMacHiddenParts::kCheckingTag, aside))
        return aside;
    const int error = errno;
    ioLock.Release();
    ThrowNotSetAside(inSource, error);
}

}  // namespace

std::string SetAsideChecked(const std::string& inSource, const std::string& inCopy,
                            const PMacFolderWalk::SourceStamps& inStamps, PMacHiddenParts::PartLock& ioLock)
{
    // A read-only file system cannot rename the source, so it is checked in place and its own path
    // is answered, which RemoveFolder recognises.
    if (IsOnReadOnlyFileSystem(inSource)) {
        PMacFolderWalk::CheckMovedCopy(inSource, inCopy, inStamps);
        return inSource;
    }
    struct stat before;
    const bool isFile = LStat(inSource, before) && S_ISREG(before.st_mode);
    const std::string aside = SetAside(inSource, ioLock);
    struct stat after;
    std::string difference;
    // A regular file whose inode changed between the lstat and the rename was replaced meanwhile;
    // the stamps follow the new inode so the item actually set aside is compared.
    if (isFile && LStat(aside, after) && after.st_ino != before.st_ino) {
        PMacFolderWalk::SourceStamps relinked = inStamps;
        relinked.FollowRelink(before, after);
        difference = PMacFolderWalk::MovedCopyDifference(aside, inCopy, relinked, inSource);
    } else {
        difference = PMacFolderWalk::MovedCopyDifference(aside, inCopy, inStamps, inSource);
    }
    // Checked, it may go: under a name that tells so.
    std::string removing;
    if (difference.empty() && RenameToPart(aside, inSource, PMacHiddenParts::kRemovingTag, removing))
        return removing;
    // errno tells the second rename's failure only when the check passed; otherwise the difference
    // text is what is thrown.
    const int error = errno;
    const std::string back = PMacHiddenParts::BringBack(aside, inSource);
    ioLock.Release();
    if (difference.empty())
        ThrowNotSetAside(inSource, error);
    if (back != inSource)
        difference +=
            " The source is kept as \"" + EscapedText(back) + "\": another item took its name meanwhile.";
    ThrowText(GErrorID::kPlatformFileError, difference);
}

size_t RemoveFolder(const std::string& inSource, const std::string& inAside,
                    std::vector<std::string>& outRemained)
{
    // A read-only file system keeps the source where it is.
    if (inAside == inSource)
        return PMacFolderWalk::RemoveTree(inSource, true, outRemained);
    return PMacHiddenParts::FinishRemoval(inAside, inSource, outRemained);
}

std::vector<std::string> Stuck(const std::vector<std::string>& inRemained)
{
    std::vector<std::string> stuck;
    for (const std::string& item : inRemained) {
        struct stat status;
        // An item that can no longer be read, or whose kind the left-behind list does not name,
        // counts as stuck.
        if (!LStat(item, status) || PMacFileLeftBehind::KindOf(status.st_mode) == nullptr)
            stuck.push_back(item);
    }
    return stuck;
}

bool RemoveFile(const std::string& inSource, const std::string& inAside, std::string& outRemained)
{
    // A file that is already gone counts as removed.
    if (::unlink(inAside.c_str()) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    // On a read-only file system inAside is the source itself and stays put; errno is restored
    // after BringBack so the caller sees the unlink's error.
    outRemained = inAside != inSource ? PMacHiddenParts::BringBack(inAside, inSource) : inAside;
    errno = error;
    return false;
}

}  // namespace PMacMovedSource
