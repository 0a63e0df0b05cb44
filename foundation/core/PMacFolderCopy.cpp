#include "foundation/core/GDateTime.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacDisplacedItem.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"
#include "foundation/core/PUNIXDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <set>

// Copying folder trees. The copies work from descriptors: each folder is opened once (links followed)
// and its items are reached by their names in it, so that nothing is resolved again for each item and
// the cost of an item does not grow with its depth. Paths serve the messages only; those of the source
// are the listing's (links in them resolved). Every folder is entered once per branch, so links that
// lead back up are copied as links or left out instead of being followed again.

using PMacFolderWalk::Chain;
using PMacFolderWalk::FolderID;
using namespace PMacFileSupport;
using Imp = PMacFileSystemImp;

namespace {

// What a tree copy does besides copying the items.
enum class TreeCopy {
    // CopyFolder: each folder is made (or merged into) and gets the dates, permissions and locked flag
    // of its source; a link leading back up is copied as a link.
    kFolder,
    // CopyFolderContents: into folders that may be there already, files replaced or kept; a link
    // leading back up is left out.
    kContents,
    // As kContents, and each item copied gets the dates and permissions that CopyFolderDates and
    // CopyFolderPermissions give it.
    kContentsWithAttributes,
};

// An item of a source folder, as its listing examined it (a link as a link).
struct ListedItem {
    std::string name;
    mode_t mode;
    FolderID identity;
};

using FolderStream = std::unique_ptr<DIR, int (*)(DIR*)>;

GPathName Counterpart(const GPathName& inItem, const GPathName& inFolder)
{
    return GPathName(inFolder, GPathName(inItem.GetName()));
}

// The system's error for the item, with the item as its context (named as the copy will be named).
[[noreturn]] void ThrowAtItem(const std::string& inText, int inError)
{
    const GPathName path = Imp::FromSystemText(PMacHiddenParts::ShownPath(inText));
    GExceptionContextGuard context(path);
    Imp::ThrowSystemError(inError);
}

// The items of the open folder in the order it lists them, "." and ".." left out, as CocoaListFolder
// gives them: a folder that cannot be read, an item that cannot be examined (also one whose path is
// too long for the system) and a name that is no UTF-8 text fail, naming them; an item gone meanwhile
// is left out.
std::vector<ListedItem> ListFolder(DIR* inStream, const std::string& inText)
{
    std::vector<ListedItem> items;
    const int folder = ::dirfd(inStream);
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(inStream);
        if (entry == nullptr) {
            if (errno != 0)
                ThrowAtItem(inText, errno);
            return items;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string text = JoinText(inText, name);
        if (!IsUTF8Text(name))
            ThrowText(GErrorID::kBadName, NotTextMessage(text));
        if (text.size() >= PATH_MAX)
            ThrowAtItem(text, ENAMETOOLONG);
        struct stat status;
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            ThrowAtItem(text, errno);
        }
        items.push_back({name, status.st_mode, FolderID(status.st_dev, status.st_ino)});
    }
}

// The folder opened for its listing, or none when it is not there (any more).
FolderStream OpenForListing(int inParent, const std::string& inName, const std::string& inText)
{
    FolderStream stream(nullptr, &::closedir);
    const int folder = ::openat(inParent, inName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return stream;
        ThrowAtItem(inText, errno);
    }
    stream.reset(::fdopendir(folder));
    if (!stream) {
        ::close(folder);
        ThrowAtItem(inText, errno);
    }
    return stream;
}

// Where the files of a destination folder go: the folder itself, or where it leads when it is a link.
std::string FilesText(const std::string& inFolder)
{
    struct stat status;
    if (!LStat(inFolder, status) || !S_ISLNK(status.st_mode))
        return inFolder;
    GPathName resolved;
    const GPathName folder = Imp::FromSystemText(inFolder);
    GExceptionContextGuard context(folder);
    Imp::ThrowOSError(Imp::CocoaResolveAliases(folder, resolved, nullptr));
    return Imp::ToSystemText(resolved);
}

FolderID IdentityOf(const struct stat& inStatus)
{
    return FolderID(inStatus.st_dev, inStatus.st_ino);
}

// One folder of the copy: the source as read and the destination as written.
struct Level {
    int source = -1;
    std::string sourceText;  // links resolved, as the listing names the items
    struct stat sourceStatus = {};
    int destination = -1;
    std::string destinationText;  // as the copy names the folder
    std::string filesText;        // where its files go: the folder, resolved when it is a link itself
    std::string shownText;        // as the folder will be named once the copy is whole
    // Where the file system takes two names for one, a second item of the source would land on the first
    // one's copy. The copy made the folder (nothing stood there before it), or it remembers what it put
    // into a folder it merges into.
    bool made = false;
    // The folder lies in a tree that this copy made under a hidden name and places only once whole: its
    // files need no hidden names of their own.
    bool hidden = false;
    std::vector<std::string> placed;
    // In a folder merged into: the identities of the items placed, and their names by folded case.
    std::set<FolderID> placedIdentities;
    std::map<std::string, std::string> placedFolded;
};

class FolderTreeCopy {
public:
    FolderTreeCopy(TreeCopy inMode, bool inReplace) : mMode(inMode), mReplace(inReplace) {}

    // The top folders by their paths: the source resolved, the destination's missing parents made by
    // the path layer.
    void CopyTop(const GPathName& inSource, const GPathName& inDestination);
    void CopyContentsTop(const GPathName& inSource, const GPathName& inDestination);
    // The source's tree into a new folder at inDestination, a hidden part held by ioLock.
    void CopyNewTop(const GPathName& inSource, const GPathName& inDestination,
                    PMacHiddenParts::PartLock& ioLock);

private:
    std::vector<ListedItem> ListTop(const GPathName& inSource, Level& ioLevel, FolderStream& outSource);
    void CopyIntoNew(Level& ioLevel, DIR* inSource, const std::vector<ListedItem>& inItems,
                     const std::string& inHidden, PMacHiddenParts::PartLock& ioLock);
    void CopyInto(Level& ioLevel, DIR* inSource, const std::vector<ListedItem>& inItems);
    void CopyItems(Level& ioLevel, const std::vector<ListedItem>& inItems);
    void CopyItem(Level& ioLevel, const ListedItem& inItem);
    void CopyFile(Level& ioLevel, const std::string& inName, const std::string& inText, bool inIsLink,
                  const struct stat& inStatus);
    void CopyFolder(Level& ioLevel, const std::string& inName, const std::string& inText, bool inIsLink,
                    const struct stat& inStatus);
    void EnsureDestination(Level& ioLevel);
    bool MakeFolder(Level& ioParent, const std::string& inName);
    void FinishFolder(const Level& inLevel);
    void SyncPlacements(const Level& inLevel) const;
    void ClearLeftoversInMerged(const Level& inLevel, const std::vector<ListedItem>& inItems) const;
    bool Enter(const struct stat& inFolder);
    bool Begin(Level& ioLevel, int inDestination, DIR* inSource);
    bool OnChain(const struct stat& inFolder) const;
    void RefuseNameClash(const Level& inLevel, const std::string& inName, const struct stat& inThere) const;
    void Placed(Level& ioLevel, const std::string& inName) const;

    TreeCopy mMode;
    bool mReplace;
    std::vector<FolderID> mChain;
    // The destination folder of the contents' copy, until it is needed.
    GPathName mPendingDestination;
    std::unique_ptr<PUNIXDescriptor> mTopDestination;
};

bool FolderTreeCopy::OnChain(const struct stat& inFolder) const
{
    return std::find(mChain.begin(), mChain.end(), IdentityOf(inFolder)) != mChain.end();
}

bool FolderTreeCopy::Enter(const struct stat& inFolder)
{
    if (OnChain(inFolder))
        return false;
    mChain.push_back(IdentityOf(inFolder));
    return true;
}

// A level whose destination was just opened (inDestination, -1 when that failed, with errno telling
// why): where its files go, its source's status, and whether its source was entered (a folder already
// being copied is not).
bool FolderTreeCopy::Begin(Level& ioLevel, int inDestination, DIR* inSource)
{
    if (inDestination < 0)
        ThrowAtItem(ioLevel.destinationText, errno);
    ioLevel.destination = inDestination;
    ioLevel.filesText = FilesText(ioLevel.destinationText);
    ioLevel.source = inSource != nullptr ? ::dirfd(inSource) : -1;
    if (inSource != nullptr && ::fstat(ioLevel.source, &ioLevel.sourceStatus) != 0)
        ThrowAtItem(ioLevel.sourceText, errno);
    return inSource != nullptr && Enter(ioLevel.sourceStatus);
}

void FolderTreeCopy::CopyItems(Level& ioLevel, const std::vector<ListedItem>& inItems)
{
    for (const ListedItem& item : inItems)
        CopyItem(ioLevel, item);
}

// A link is copied as the item it leads to; a pipe, socket or device, or a link to one, is left out and
// told; the parts of the project's own operations (PMacHiddenParts::IsOperationPart) are left out
// without a word.
void FolderTreeCopy::CopyItem(Level& ioLevel, const ListedItem& inItem)
{
    if (PMacHiddenParts::IsOperationPart(inItem.name))
        return;
    const std::string text = JoinText(ioLevel.sourceText, inItem.name);
    const bool isLink = S_ISLNK(inItem.mode);
    struct stat status = {};
    status.st_mode = inItem.mode;
    status.st_dev = inItem.identity.first;
    status.st_ino = inItem.identity.second;
    if (isLink && ::fstatat(ioLevel.source, inItem.name.c_str(), &status, 0) != 0) {
        // A link that leads nowhere (or nowhere reachable) is no file to copy.
        const GPathName item = Imp::FromSystemText(text);
        GExceptionContextGuard context(item);
        Imp::ThrowOSError(Imp::kNotFoundErr);
    }
    if (const char* kind = PMacFileLeftBehind::KindOf(status.st_mode)) {
        PMacFileLeftBehind::TellNotCopied(text, kind);
        return;
    }
    if (S_ISDIR(status.st_mode))
        CopyFolder(ioLevel, inItem.name, text, isLink, status);
    else
        CopyFile(ioLevel, inItem.name, text, isLink, status);
}

// The copy grows under a hidden name beside its destination and takes the destination's name in one
// rename once whole (over a file that stands there when replacing): an interrupted copy never leaves a
// part under the name other programs see.
void FolderTreeCopy::CopyFile(Level& ioLevel, const std::string& inName, const std::string& inText,
                              bool inIsLink, const struct stat& inStatus)
{
    // A link is copied as the file it leads to, which the messages name.
    std::string source = inText;
    if (inIsLink && !RealPath(inText, source))
        source = inText;
    EnsureDestination(ioLevel);
    const std::string target = JoinText(ioLevel.filesText, inName);
    // Something there that is no folder is replaced, or kept; a folder stays and fails the rename.
    struct stat there;
    bool exists = ::fstatat(ioLevel.destination, inName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists)
        RefuseNameClash(ioLevel, inName, there);
    if (exists && S_ISLNK(there.st_mode))
        exists = ::fstatat(ioLevel.destination, inName.c_str(), &there, 0) != 0 || !S_ISDIR(there.st_mode);
    else if (exists)
        exists = !S_ISDIR(there.st_mode);
    if (exists) {
        const GPathName targetPath = Imp::FromSystemText(PMacHiddenParts::ShownPath(target));
        GExceptionContextGuard context(targetPath);
        if (IsSourceOrItsTarget(source, target))
            throw GSimpleException(GErrorID::kSameFile);
        if (!mReplace) {
            if (mMode == TreeCopy::kFolder)
                throw GSimpleException(GErrorID::kDuplicate);
            return;
        }
    }
    // A copy with attributes gets its file's dates and permissions with its data.
    const PMacItemCopy::Purpose purpose = mMode == TreeCopy::kContentsWithAttributes
                                              ? PMacItemCopy::Purpose::kCopyWithPermissions
                                              : PMacItemCopy::Purpose::kCopy;
    if (ioLevel.hidden) {
        PMacItemCopy::CopyRegularFileAt(ioLevel.source, inName, source, inStatus, ioLevel.destination, inName,
                                        purpose);
        Placed(ioLevel, inName);
        return;
    }
    const std::string hidden = NameText(PMacHiddenParts::SiblingFor(target, "copying"));
    const PMacHiddenParts::NamedAsTarget named(JoinText(ioLevel.filesText, hidden), target);
    PMacHiddenParts::PartLock lock;
    PMacItemCopy::CopyRegularFileAt(ioLevel.source, inName, source, inStatus, ioLevel.destination, hidden,
                                    purpose, &lock);
    const bool placed =
        exists ? ::renameat(ioLevel.destination, hidden.c_str(), ioLevel.destination, inName.c_str()) == 0
               : RenameNoReplaceAt(ioLevel.destination, hidden, inName);
    if (!placed) {
        const int error = errno;
        ::unlinkat(ioLevel.destination, hidden.c_str(), 0);
        Imp::ThrowSystemError(error);
    }
    Placed(ioLevel, inName);
}

// A second item that lands where this copy put one already: the file system takes both names for one.
void FolderTreeCopy::RefuseNameClash(const Level& inLevel, const std::string& inName,
                                     const struct stat& inThere) const
{
    std::string other;
    if (inLevel.made || inLevel.placedIdentities.count(IdentityOf(inThere)) > 0) {
        other = OtherNameOf(inLevel.destination, inLevel.placed, inName, inThere);
    } else {
        // Where one item has other identities under its names (FUSE), the listing tells: a folder that
        // ignores case lists only the name placed first.
        const auto folded = inLevel.placedFolded.find(CaseFolded(inName));
        if (folded != inLevel.placedFolded.end() && folded->second != inName
            && !ListsName(inLevel.destination, inName))
            other = folded->second;
    }
    if (!other.empty())
        ThrowNameClash(JoinText(inLevel.sourceText, other), JoinText(inLevel.sourceText, inName),
                       inLevel.shownText);
}

void FolderTreeCopy::Placed(Level& ioLevel, const std::string& inName) const
{
    ioLevel.placed.push_back(inName);
    if (ioLevel.made)
        return;
    struct stat status;
    if (::fstatat(ioLevel.destination, inName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        ioLevel.placedIdentities.insert(IdentityOf(status));
    ioLevel.placedFolded.emplace(CaseFolded(inName), inName);
}

// A new folder inName in the parent's destination, or the one there (made false); something there that is
// no folder fails with kDuplicate. A new folder is the user's alone until its copy is whole and it gets
// the permissions it is to have (FinishFolder), so that it never stands wider than its source.
bool FolderTreeCopy::MakeFolder(Level& ioParent, const std::string& inName)
{
    const GPathName path = Imp::FromSystemText(JoinText(ioParent.shownText, inName));
    GExceptionContextGuard context(path);
    if (::mkdirat(ioParent.destination, inName.c_str(), S_IRWXU) == 0) {
        Placed(ioParent, inName);
        return true;
    }
    if (errno != EEXIST)
        Imp::ThrowSystemError(errno);
    struct stat status;
    if (::fstatat(ioParent.destination, inName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        RefuseNameClash(ioParent, inName, status);
    if (::fstatat(ioParent.destination, inName.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
        Imp::ThrowOSError(Imp::kDuplicateErr);
    Placed(ioParent, inName);
    return false;
}

// The destination of the contents' copy is made when the first item needs it, as the path layer would
// make it (its missing parents too).
void FolderTreeCopy::EnsureDestination(Level& ioLevel)
{
    if (ioLevel.destination >= 0)
        return;
    Imp::CreateFolder(mPendingDestination);
    mTopDestination = std::make_unique<PUNIXDescriptor>(
        ::open(ioLevel.destinationText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (mTopDestination->Get() < 0)
        ThrowAtItem(ioLevel.destinationText, errno);
    ioLevel.destination = mTopDestination->Get();
}

void FolderTreeCopy::CopyFolder(Level& ioLevel, const std::string& inName, const std::string& inText,
                                bool inIsLink, const struct stat& inStatus)
{
    if (OnChain(inStatus)) {
        if (mMode == TreeCopy::kFolder) {
            const GPathName item = Imp::FromSystemText(inText);
            Imp::CopyFileToPath(item, Counterpart(item, Imp::FromSystemText(ioLevel.destinationText)),
                                mReplace, false);
        }
        return;
    }
    EnsureDestination(ioLevel);
    Level level;
    level.sourceText = inText;
    if (inIsLink && !RealPath(inText, level.sourceText))
        level.sourceText = inText;
    level.destinationText = JoinText(ioLevel.destinationText, inName);
    level.shownText = JoinText(ioLevel.shownText, inName);
    // A copy of the whole folder lists it first: one that cannot be listed fails before its copy is begun.
    std::vector<ListedItem> items;
    FolderStream source(nullptr, &::closedir);
    if (mMode == TreeCopy::kFolder) {
        source = OpenForListing(ioLevel.source, inName, level.sourceText);
        if (source)
            items = ListFolder(source.get(), level.sourceText);
        level.made = MakeFolder(ioLevel, inName);
        if (!level.made && !mReplace)
            throw GSimpleException(GErrorID::kDestinationExists);
    } else {
        level.made = MakeFolder(ioLevel, inName);
        source = OpenForListing(ioLevel.source, inName, level.sourceText);
        if (!source)
            return;
    }
    level.hidden = ioLevel.hidden && level.made;
    PUNIXDescriptor destination(
        ::openat(ioLevel.destination, inName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool entered = Begin(level, destination.Get(), source.get());
    if (mMode != TreeCopy::kFolder) {
        if (!entered)
            return;
        items = ListFolder(source.get(), level.sourceText);
    }
    ClearLeftoversInMerged(level, items);
    CopyItems(level, items);
    if (entered)
        mChain.pop_back();
    FinishFolder(level);
}

// After its items: the folder of a whole copy gets its source's dates, permissions (access lists too) and
// locked flag, one of a copy with attributes its dates and permissions, and one that a plain copy made its
// source's permissions under the umask. A folder that was not there any more when it was to be read has
// none to give: a new one stays the user's alone.
void FolderTreeCopy::FinishFolder(const Level& inLevel)
{
    if (inLevel.source < 0) {
        SyncPlacements(inLevel);
        return;
    }
    if (mMode == TreeCopy::kContents) {
        if (inLevel.made)
            PMacItemCopy::CarryModeUnderUmask(inLevel.source, inLevel.destination,
                                              inLevel.sourceStatus.st_mode, inLevel.sourceText);
        SyncPlacements(inLevel);
        return;
    }
    SyncPlacements(inLevel);
    // The modification date to the second, as the library's dates hold it. What the copy's file system
    // refuses of these is told, never a failure: the items are copied.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {inLevel.sourceStatus.st_mtim.tv_sec, 0}};
    if (::futimens(inLevel.destination, times) != 0)
        PMacFileLeftBehind::TellNotKept(inLevel.sourceText, "dates", errno);
    PMacItemCopy::CarryPermissions(inLevel.source, inLevel.destination, inLevel.sourceStatus.st_mode, true,
                                   inLevel.sourceText);
    if (mMode != TreeCopy::kFolder)
        return;
    char flag;
    const bool locked =
        ::fgetxattr(inLevel.source, kLockedAttribute, &flag, sizeof flag) >= 0 || errno == ERANGE;
    if (!locked && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
        ThrowAtItem(inLevel.sourceText, errno);
    // A folder this copy made has no flag to take away.
    if (!locked && inLevel.made)
        return;
    const int result = locked ? ::fsetxattr(inLevel.destination, kLockedAttribute, "1", 1, 0)
                              : ::fremovexattr(inLevel.destination, kLockedAttribute);
    // Without user attributes there is no place for the flag: told, as a copy's lost attributes are.
    if (result != 0 && locked && (errno == ENOTSUP || errno == EOPNOTSUPP))
        PMacFileLeftBehind::TellNotKept(inLevel.sourceText, "user attributes", errno);
    else if (result != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
        ThrowAtItem(inLevel.filesText, errno);
}

// The names this copy put into the level's folder reach the disk: in a folder merged into, or made there,
// each placement's folder is synced (its files were, each); in a tree that grows under a hidden name, the
// tree syncs them (PMacItemCopy::SettleFolder).
void FolderTreeCopy::SyncPlacements(const Level& inLevel) const
{
    if (inLevel.destination < 0)
        return;
    if (inLevel.hidden) {
        PMacItemCopy::SettleFolder(inLevel.destination, inLevel.sourceText);
        return;
    }
    if (!inLevel.placed.empty() && !PMacCopySync::SyncFolder(inLevel.destination))
        ThrowAtItem(inLevel.destinationText, errno);
}

// What killed copies left in a folder merged into for the items this copy puts there (a new folder has
// none): the copies of a merge are not all or nothing, so their parts stand among the user's items.
void FolderTreeCopy::ClearLeftoversInMerged(const Level& inLevel,
                                            const std::vector<ListedItem>& inItems) const
{
    if (inLevel.made || inItems.empty())
        return;
    PMacHiddenParts::ClearLeftoversIn(inLevel.destination, inLevel.destinationText);
}

// The copy of the source's tree into the open level's destination, then its own dates and permissions.
void FolderTreeCopy::CopyInto(Level& ioLevel, DIR* inSource, const std::vector<ListedItem>& inItems)
{
    PUNIXDescriptor destination(::open(ioLevel.destinationText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool entered = Begin(ioLevel, destination.Get(), inSource);
    ClearLeftoversInMerged(ioLevel, inItems);
    CopyItems(ioLevel, inItems);
    if (entered)
        mChain.pop_back();
    FinishFolder(ioLevel);
}

// A new folder at inDestination grows under a hidden name beside it and takes the name in one rename
// once whole; on a failure the hidden tree goes, so the name shows nothing or the whole copy. An
// existing folder is merged into when replacing: what was copied before a failure stays there.
void FolderTreeCopy::CopyTop(const GPathName& inSource, const GPathName& inDestination)
{
    Level level;
    FolderStream source(nullptr, &::closedir);
    const std::vector<ListedItem> items = ListTop(inSource, level, source);
    const std::string target = Imp::ToSystemText(inDestination);
    level.shownText = target;
    struct stat there;
    if (LStat(target, there)) {
        level.made = Imp::CreateFolder(inDestination);
        if (!level.made && !mReplace)
            throw GSimpleException(GErrorID::kDestinationExists);
        level.destinationText = target;
        CopyInto(level, source.get(), items);
        return;
    }
    Imp::EnsureParentFolder(inDestination);
    PMacDisplacedItem::MakeInPlace(target, "copying", false,
                                   [&](const std::string& inHidden, PMacHiddenParts::PartLock& ioLock) {
                                       CopyIntoNew(level, source.get(), items, inHidden, ioLock);
                                   });
}

void FolderTreeCopy::CopyNewTop(const GPathName& inSource, const GPathName& inDestination,
                                PMacHiddenParts::PartLock& ioLock)
{
    Level level;
    FolderStream source(nullptr, &::closedir);
    const std::vector<ListedItem> items = ListTop(inSource, level, source);
    CopyIntoNew(level, source.get(), items, Imp::ToSystemText(inDestination), ioLock);
}

// The source folder of a whole copy, opened and listed before anything is made: a folder that cannot be
// listed fails before its copy is begun.
std::vector<ListedItem> FolderTreeCopy::ListTop(const GPathName& inSource, Level& ioLevel,
                                                FolderStream& outSource)
{
    if (Imp::IsFolder(inSource)) {
        GPathName resolved;
        Imp::ResolveAliases(inSource, resolved);
        ioLevel.sourceText = Imp::ToSystemText(resolved);
        outSource = OpenForListing(AT_FDCWD, ioLevel.sourceText, ioLevel.sourceText);
    }
    return outSource ? ListFolder(outSource.get(), ioLevel.sourceText) : std::vector<ListedItem>();
}

// The copy into a new folder at inHidden, a hidden part held by ioLock from the moment it is made.
void FolderTreeCopy::CopyIntoNew(Level& ioLevel, DIR* inSource, const std::vector<ListedItem>& inItems,
                                 const std::string& inHidden, PMacHiddenParts::PartLock& ioLock)
{
    ioLevel.shownText = PMacHiddenParts::ShownPath(inHidden);
    {
        const GPathName shown = Imp::FromSystemText(ioLevel.shownText);
        GExceptionContextGuard context(shown);
        PMacHiddenParts::MakeFolderPart(inHidden, ioLock);
    }
    ioLevel.destinationText = inHidden;
    ioLevel.made = true;
    ioLevel.hidden = true;
    PMacItemCopy::HiddenTree tree(inHidden);
    CopyInto(ioLevel, inSource, inItems);
    tree.Finish(ioLock.Get(), inHidden);
}

// The items of the source go into the destination folder; a source already being copied (the destination
// itself) is not entered.
void FolderTreeCopy::CopyContentsTop(const GPathName& inSource, const GPathName& inDestination)
{
    struct stat destination;
    const bool destinationThere = Stat(Imp::ToSystemText(inDestination), destination);
    if (destinationThere)
        mChain.push_back(IdentityOf(destination));
    if (!Imp::IsFolder(inSource))
        return;
    Level level;
    GPathName resolved;
    Imp::ResolveAliases(inSource, resolved);
    level.sourceText = Imp::ToSystemText(resolved);
    FolderStream source = OpenForListing(AT_FDCWD, level.sourceText, level.sourceText);
    if (!source)
        return;
    level.source = ::dirfd(source.get());
    if (::fstat(level.source, &level.sourceStatus) != 0)
        ThrowAtItem(level.sourceText, errno);
    if (!Enter(level.sourceStatus))
        return;
    const std::vector<ListedItem> items = ListFolder(source.get(), level.sourceText);
    level.destinationText = Imp::ToSystemText(inDestination);
    level.shownText = PMacHiddenParts::ShownPath(level.destinationText);
    level.made = !destinationThere;
    mPendingDestination = inDestination;
    if (destinationThere && S_ISDIR(destination.st_mode))
        EnsureDestination(level);
    level.filesText = FilesText(level.destinationText);
    if (level.destination >= 0)
        ClearLeftoversInMerged(level, items);
    CopyItems(level, items);
    SyncPlacements(level);
}

// Whether the folder lies inside the tree of inTree (links followed).
bool LiesWithin(const GPathName& inFolder, const GPathName& inTree)
{
    PMacFolderWalk::FolderID tree;
    if (!PMacFolderWalk::GetFolderID(inTree, tree))
        return false;
    for (GPathName folder = inFolder; !folder.IsEmpty(); folder = folder.GetParent()) {
        PMacFolderWalk::FolderID id;
        if (PMacFolderWalk::GetFolderID(folder, id) && id == tree)
            return true;
        if (Imp::ToSystemText(folder) == "/")
            break;
    }
    return false;
}

using CopyAttributes = void (*)(const GPathName&, const GPathName&);

void CopyAttributesBelow(const GPathName& inSource, const GPathName& inDestination, CopyAttributes inCopy,
                         Chain& ioChain)
{
    if (!ioChain.Enter(inSource))
        return;
    for (const GPathName& item : PMacFolderWalk::ListItems(inSource)) {
        // What a copy leaves out has no counterpart.
        const std::string text = Imp::ToSystemText(item);
        if (PMacFileLeftBehind::LeftOutKind(text) != nullptr
            || PMacHiddenParts::IsOperationPart(PMacFileSupport::NameText(text)))
            continue;
        GPathName counterpart = Counterpart(item, inDestination);
        if (Imp::IsFile(item)) {
            inCopy(item, counterpart);
        } else if (Imp::IsFolder(item) && !ioChain.Contains(item)) {
            CopyAttributesBelow(item, counterpart, inCopy, ioChain);
            inCopy(item, counterpart);
        }
    }
    ioChain.Leave();
}

}  // namespace

void PMacFileSystemImp::CopyFolder(const GPathName& inSource, const GPathName& inDestinationParent,
                                   GPathName& outDestination, bool inMerge)
{
    CheckPath(inSource);
    CheckPath(inDestinationParent);
    // A copy inside its own source would grow without end.
    GPathName resolvedParent;
    Imp::GetAliasResolutionCode(inDestinationParent, resolvedParent, nullptr);
    if (LiesWithin(resolvedParent.IsEmpty() ? inDestinationParent : resolvedParent, inSource))
        throw GSimpleException(GErrorID::kBadMove);
    outDestination = Counterpart(inSource, inDestinationParent);
    CheckPath(outDestination);
    // What a killed copy to this name left goes first; the folder's own items need no such care.
    PMacHiddenParts::ClearLeftoversOf(UsableText(outDestination));
    PMacHiddenParts::WithinFolderCopy items;
    FolderTreeCopy(TreeCopy::kFolder, inMerge).CopyTop(inSource, outDestination);
}

void PMacFileSystemImp::CopyFolderContents(const GPathName& inSource, const GPathName& inDestination,
                                           bool inReplace)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    PMacHiddenParts::WithinFolderCopy items;
    FolderTreeCopy(TreeCopy::kContents, inReplace).CopyContentsTop(inSource, inDestination);
}

void PMacFolderWalk::CopyFolderContentsWithAttributes(const GPathName& inSource,
                                                      const GPathName& inDestination)
{
    PMacFileSystemImp::CheckPath(inSource);
    PMacFileSystemImp::CheckPath(inDestination);
    PMacHiddenParts::WithinFolderCopy items;
    FolderTreeCopy(TreeCopy::kContentsWithAttributes, true).CopyContentsTop(inSource, inDestination);
}

void PMacFolderWalk::CopyFolderWithAttributes(const GPathName& inSource, const GPathName& inDestination,
                                              PMacHiddenParts::PartLock& ioLock)
{
    PMacFileSystemImp::CheckPath(inSource);
    PMacFileSystemImp::CheckPath(inDestination);
    PMacHiddenParts::WithinFolderCopy items;
    FolderTreeCopy(TreeCopy::kContentsWithAttributes, true).CopyNewTop(inSource, inDestination, ioLock);
}

void PMacFileSystemImp::CopyDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    GDateTime date;
    GetCreationDate(inSource, date);
    SetCreationDate(inDestination, date);
    GetModificationDate(inSource, date);
    SetModificationDate(inDestination, date);
}

void PMacFileSystemImp::CopyFolderDates(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    Chain chain;
    CopyAttributesBelow(inSource, inDestination, &Imp::CopyDates, chain);
}

void PMacFileSystemImp::CopyFolderPermissions(const GPathName& inSource, const GPathName& inDestination)
{
    CheckPath(inSource);
    CheckPath(inDestination);
    Chain chain;
    CopyAttributesBelow(inSource, inDestination, &Imp::CopyPermissions, chain);
}
