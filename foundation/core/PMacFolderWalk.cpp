/*
 * Walks folder trees by identity and by open descriptor. It tracks the folders entered by device
 * and inode to spot link cycles, lists a folder's items, and removes trees entry by entry through
 * folder descriptors. It also stamps a move's source files, then compares the source tree with its
 * copy, and checks that a renamed folder still lists the names it held. ReadNames is the shared
 * listing step and takes ownership of the descriptor it is given, so callers that keep using a
 * descriptor hand it a dup. SourceStamps must be taken before the copy reads the source, and
 * PlacedFolderItems is built under the hidden name before the rename and checked after it.
 */
#include "foundation/core/PMacFolderWalk.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemIteratorImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

namespace PMacFolderWalk {

// Uses stat, so links are followed: a link to a folder and the folder itself give one ID, which is
// how Chain sees a cycle through a link.
bool GetFolderID(const GPathName& inPath, FolderID& outID)
{
    struct stat status;
    if (::stat(PMacFileSystemImp::ToSystemText(inPath).c_str(), &status) != 0)
        return false;
    outID = FolderID(status.st_dev, status.st_ino);
    return true;
}

bool Chain::Contains(const GPathName& inFolder) const
{
    FolderID id;
    return GetFolderID(inFolder, id) && std::find(mFolders.begin(), mFolders.end(), id) != mFolders.end();
}

bool Chain::Enter(const GPathName& inFolder)
{
    FolderID id;
    // An unidentifiable folder and one already on the chain both give false with nothing pushed,
    // so Leave must only follow an Enter that answered true.
    if (!GetFolderID(inFolder, id) || std::find(mFolders.begin(), mFolders.end(), id) != mFolders.end())
        return false;
    mFolders.push_back(id);
    return true;
}

std::vector<GPathName> ListItems(const GPathName& inFolder, int32 inItemFlags)
{
    std::vector<GPathName> items;
    PMacFileSystemIteratorImp walk;
    // A folder that cannot be opened yields an empty list, the same as an empty folder.
    if (!walk.Open(inFolder, inItemFlags, GFolderItemMask::kNone))
        return items;
    for (GPathName item; walk.Next(item);)
        items.push_back(item);
    return items;
}

namespace {

// The names in the open folder, "." and ".." left out; false when it cannot be listed. Takes the
// descriptor.
bool ReadNames(int inFolder, std::vector<std::string>& outNames)
{
    // closedir closes the descriptor handed in, and on an fdopendir failure it is closed by hand,
    // so the descriptor is consumed either way.
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(inFolder), &::closedir);
    if (!stream) {
        ::close(inFolder);
        return false;
    }
    for (;;) {
        // A null from readdir means both the end and a failure; only a nonzero errno, cleared
        // first, tells them apart. Names read before a failure stay in outNames.
        errno = 0;
        const struct dirent* item = ::readdir(stream.get());
        if (item == nullptr)
            return errno == 0;
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            outNames.push_back(name);
    }
}

// The folder inName in inParent opened for its removal: never a link put in its place, and opened up
// when its owner may not list or change it.
int OpenForRemoval(int inParent, const std::string& inName, mode_t inMode)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Example: a folder of mode 0500 gives 0700; the 07777 mask drops the file-type bits so only
    // permission bits reach chmod.
    const mode_t open = (inMode | S_IRWXU) & 07777;
    int folder = ::openat(inParent, inName.c_str(), flags);
    // Only when the open was denied is the folder widened and opened once more; a failing chmod
    // leaves the denied result.
    if (folder < 0 && errno == EACCES && ::fchmodat(inParent, inName.c_str(), open, 0) == 0)
        folder = ::openat(inParent, inName.c_str(), flags);
    // A folder opened without full owner rights is still widened, since removing its entries needs
    // write and search permission on it.
    if (folder >= 0 && (inMode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, open);
    return folder;
}

// Removes the entry inName of the open folder inParent; inText names it in what remained. Works by
// descriptors, so that an item swapped for a link meanwhile is never followed.
size_t RemoveAt(int inParent, const std::string& inName, const std::string& inText, bool inKeepLeftOut,
                std::vector<std::string>& outRemained)
{
    struct stat status;
    // An entry already gone counts as neither removed nor remained.
    if (::fstatat(inParent, inName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode)) {
        // An unlink failing with ENOENT means the entry vanished meanwhile, which counts as
        // removed.
        if ((inKeepLeftOut && PMacFileLeftBehind::KindOf(status.st_mode) != nullptr)
            || (::unlinkat(inParent, inName.c_str(), 0) != 0 && errno != ENOENT)) {
            outRemained.push_back(inText);
            return 0;
        }
        return 1;
    }
    // The folder itself is recorded as remaining only when none of its items was, so each stay is
    // reported once, at its deepest cause.
    const size_t remainedBefore = outRemained.size();
    size_t removed = 0;
    const int folder = OpenForRemoval(inParent, inName, status.st_mode);
    std::vector<std::string> names;
    // ReadNames gets a dup because it closes what it is given, while folder is still needed as the
    // parent of the recursive removals.
    if (folder >= 0 && ReadNames(::dup(folder), names)) {
        for (const std::string& name : names)
            removed +=
                RemoveAt(folder, name, PMacFileSupport::JoinText(inText, name), inKeepLeftOut, outRemained);
    }
    if (folder >= 0)
        ::close(folder);
    // Fails while anything is left inside. Example: a folder holding a and b where b stays pushes
    // only b, and returns 1.
    if (::unlinkat(inParent, inName.c_str(), AT_REMOVEDIR) == 0)
        return removed + 1;
    if (outRemained.size() == remainedBefore)
        outRemained.push_back(inText);
    return removed;
}

// What keeps a move's source: an item whose copy is missing or short, or one saved since it was copied.
struct NotCopied {
    // The source path of the item that keeps the source; empty means nothing was found.
    std::string item;
    // True when a file was modified since it was stamped, rather than missing or short in the
    // copy.
    bool changed = false;
};

// The entry inSourceName of the open folder inSource (named inText) or, for a folder, the first item below
// it whose counterpart inCopyName in the open folder inCopy is missing, of another kind or, for a file, of
// another size, or that was saved since its stamp was taken (inStamps); empty when each has its counterpart.
// An item gone from the source meanwhile is no loss.
NotCopied FirstNotCopied(int inSource, const std::string& inSourceName, int inCopy,
                         const std::string& inCopyName, bool inCopyListed, const std::string& inText,
                         const SourceStamps& inStamps)
{
    struct stat source;
    struct stat copy;
    if (::fstatat(inSource, inSourceName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0
        || PMacFileLeftBehind::KindOf(source.st_mode) != nullptr)
        return {};
    // Checked before the copy is looked at, so a changed file is reported as changed even if its
    // copy also differs; a file never stamped counts as changed too.
    if (S_ISREG(source.st_mode) && !inStamps.HoldsWhatWasStamped(source))
        return {inText, true};
    // When the copy's own listing lacks the name, the item counts as missing even if fstatat would
    // still find it. Example: a 10-byte file whose copy holds 8 bytes gives the item with changed
    // false.
    if (!inCopyListed || ::fstatat(inCopy, inCopyName.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0
        || (source.st_mode & S_IFMT) != (copy.st_mode & S_IFMT)
        || (S_ISREG(source.st_mode) && source.st_size != copy.st_size))
        return {inText};
    if (!S_ISDIR(source.st_mode))
        return {};
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const PUNIXDescriptor from(::openat(inSource, inSourceName.c_str(), flags));
    const PUNIXDescriptor to(::openat(inCopy, inCopyName.c_str(), flags));
    std::vector<std::string> names;
    std::vector<std::string> copied;
    // A folder on either side that cannot be opened or listed is itself reported as the missing
    // item.
    if (from.Get() < 0 || to.Get() < 0 || !ReadNames(::dup(from.Get()), names)
        || !ReadNames(::dup(to.Get()), copied))
        return {inText};
    // Names looked up in a FUSE file system may be answered from the kernel's cache, which keeps what its
    // rename lost: the copy's folder says itself what it holds.
    const std::set<std::string> listed(copied.begin(), copied.end());
    for (const std::string& name : names) {
        // Recursion stops at the first difference, in the source folder's listing order.
        NotCopied missing = FirstNotCopied(from.Get(), name, to.Get(), name, listed.count(name) > 0,
                                           PMacFileSupport::JoinText(inText, name), inStamps);
        if (!missing.item.empty())
            return missing;
    }
    return {};
}

}  // namespace

SourceStamps::SourceStamps(const std::string& inSource)
{
    // AT_FDCWD lets inSource be a plain path; deeper levels are reached through the opened folder
    // descriptors.
    TakeAt(AT_FDCWD, inSource);
}

void SourceStamps::TakeAt(int inFolder, const std::string& inName)
{
    struct stat status;
    if (::fstatat(inFolder, inName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // Only regular files are stamped, keyed by device and inode, so hard links share one stamp.
    if (S_ISREG(status.st_mode))
        mStamps[{status.st_dev, status.st_ino}] = travok::FileStamp(status);
    if (!S_ISDIR(status.st_mode))
        return;
    const PUNIXDescriptor folder(
        ::openat(inFolder, inName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    // An unlistable folder is skipped: its files get no stamp and later count as changed in
    // FirstNotCopied.
    if (folder.Get() >= 0 && ReadNames(::dup(folder.Get()), names))
        for (const std::string& name : names)
            TakeAt(folder.Get(), name);
}

bool SourceStamps::HoldsWhatWasStamped(const struct stat& inNow) const
{
    const auto stamped = mStamps.find({inNow.st_dev, inNow.st_ino});
    return stamped != mStamps.end() && stamped->second.SameContent(travok::FileStamp(inNow));
}

void SourceStamps::FollowRelink(const struct stat& inBefore, const struct stat& inAfter)
{
    const auto stamped = mStamps.find({inBefore.st_dev, inBefore.st_ino});
    // The stamp moves to the new key with its device and inode updated, so the later comparison
    // matches the new file.
    if (stamped == mStamps.end() || (inBefore.st_dev == inAfter.st_dev && inBefore.st_ino == inAfter.st_ino))
        return;
    travok::FileStamp stamp = stamped->second;
    stamp.device = inAfter.st_dev;
    stamp.inode = inAfter.st_ino;
    mStamps.erase(stamped);
    mStamps[{inAfter.st_dev, inAfter.st_ino}] = stamp;
}

void CheckMovedCopy(const std::string& inSource, const std::string& inCopy, const SourceStamps& inStamps)
{
    const std::string difference = MovedCopyDifference(inSource, inCopy, inStamps, inSource);
    if (!difference.empty())
        PMacFileSupport::ThrowText(GErrorID::kPlatformFileError, difference);
}

std::string MovedCopyDifference(const std::string& inSource, const std::string& inCopy,
                                const SourceStamps& inStamps, const std::string& inShownSource)
{
    const NotCopied missing =
        FirstNotCopied(AT_FDCWD, inSource, AT_FDCWD, inCopy, true, inShownSource, inStamps);
    if (missing.item.empty())
        return std::string();
    const std::string kept = "The move to \"" + PMacFileSupport::EscapedText(inCopy) + "\" kept its source: ";
    const std::string item = "\"" + PMacFileSupport::EscapedText(missing.item) + "\"";
    // Example: a source file saved during the move gives a message that ends with "changed while
    // it was moved."
    return missing.changed ? kept + item + " changed while it was moved."
                           : kept + "the copy placed there lacks " + item + " as it was copied.";
}

size_t RemoveTree(const std::string& inText, bool inKeepLeftOut, std::vector<std::string>& outRemained)
{
    // The item is removed by name within its opened parent, so the item itself is never followed
    // even when it is a link.
    const int parent =
        ::open(PMacFileSupport::ParentText(inText).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        // Without its parent, the item is recorded as remaining only if it still exists.
        if (PMacFileSupport::Exists(inText))
            outRemained.push_back(inText);
        return 0;
    }
    const size_t removed =
        RemoveAt(parent, PMacFileSupport::NameText(inText), inText, inKeepLeftOut, outRemained);
    ::close(parent);
    return removed;
}

PlacedFolderItems::PlacedFolderItems(const std::string& inHidden)
{
    const int folder = ::open(inHidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened, or a file, leaves mNames empty, and Check then does nothing.
    if (folder >= 0)
        ReadNames(folder, mNames);
}

void PlacedFolderItems::Check(const std::string& inPlaced) const
{
    if (mNames.empty())
        return;
    std::vector<std::string> listed;
    const int folder = ::open(inPlaced.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // If the placed folder cannot be listed, listed stays empty and the first remembered name is
    // reported as lost.
    if (folder >= 0)
        ReadNames(folder, listed);
    const std::set<std::string> there(listed.begin(), listed.end());
    // Only the first missing name is reported, in the order the hidden folder listed them.
    for (const std::string& name : mNames) {
        if (there.count(name) > 0)
            continue;
        const std::string shown = PMacHiddenParts::ShownPath(inPlaced);
        PMacFileSupport::ThrowText(GErrorID::kPlatformFileError,
                                   "The copy placed at \"" + PMacFileSupport::EscapedText(shown) + "\" lacks \""
                                       + PMacFileSupport::EscapedText(PMacFileSupport::JoinText(shown, name))
                                       + "\", which it held before it took that name: its file system lost it in "
                                         "the rename.");
    }
}

}  // namespace PMacFolderWalk
