#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GExceptionContextRegistry.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacDisplacedItem.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"
#include "foundation/core/PMacMovedSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <functional>

using namespace PMacFileSupport;

namespace {

bool IsWithin(const std::string& inPath, const std::string& inFolder)
{
    return inPath == inFolder
           || (inPath.size() > inFolder.size() && inPath.compare(0, inFolder.size(), inFolder) == 0
               && (inFolder == "/" || inPath[inFolder.size()] == '/'));
}

GPathName ResolvedIfAlias(const GPathName& inPath)
{
    if (!PMacFileSystemImp::CocoaIsAliasFile(inPath))
        return inPath;
    GPathName resolved;
    PMacFileSystemImp::ThrowOSError(PMacFileSystemImp::CocoaResolveAliases(inPath, resolved, nullptr));
    return resolved;
}

// The destination folder (created when missing) and the path the item will take there.
GPathName PrepareTarget(const GPathName& inItem, const GPathName& inDestinationFolder, GPathName& outNewPath)
{
    GPathName folder = inDestinationFolder;
    if (PMacFileSystemImp::IsFolder(inDestinationFolder))
        folder = ResolvedIfAlias(inDestinationFolder);
    else
        PMacFileSystemImp::CreateFolder(inDestinationFolder);
    outNewPath = GPathName(folder, GPathName(inItem.GetName()));
    return folder;
}

// A copy of the item grows under a hidden name beside the target and takes the target's place only
// once whole; a copy that failed goes again.
using CopyMaker = std::function<void(const GPathName& inHidden, PMacHiddenParts::PartLock& ioLock)>;

// Clears the locked flag for the move and gives it back to the source on failure.
bool UnlockForMove(const GPathName& inSource)
{
    bool wasLocked = PMacFileSystemImp::GetLockStatusUnresolved(inSource) == PMacFileSystemImp::kLockedFlag;
    if (wasLocked) {
        GExceptionContextGuard context(inSource);
        PMacFileSystemImp::CocoaSetUserImmutable(inSource, false);
    }
    return wasLocked;
}

void RelockAfterFailure(const GPathName& inSource, bool inWasLocked)
{
    if (!inWasLocked)
        return;
    try {
        PMacFileSystemImp::SetLocked(inSource, true);
    } catch (const GException&) {
        // The move's own failure is the one to report.
    }
}

// On one file system a rename moves the item, while an item at the target waits aside until the rename
// has succeeded and its new name is on the disk (a move whose name could not be synced goes back). False
// where no rename takes it there (another file system, another mount of one); a name taken meanwhile fails
// the move, which never replaces what it did not find there.
bool MoveByRenaming(const GPathName& inItem, const GPathName& inTarget, bool inTaken,
                    const std::function<bool()>& inMove)
{
    const std::string target = PMacFileSystemImp::ToSystemText(inTarget);
    PMacDisplacedItem displaced;
    if (inTaken)
        displaced.Displace(target);
    errno = 0;
    if (inMove()) {
        PMacItemCopy::SyncMoved(PMacFileSystemImp::ToSystemText(inItem), target);
        displaced.Commit();
        return true;
    }
    if (errno == EEXIST)
        ThrowNameTakenMeanwhile(PMacFileSystemImp::ToSystemText(inTarget));
    return false;
}

// Between file systems a copy grows under a hidden name and takes the target's place only once whole:
// over what stood there with inReplace, which waits aside until the source is gone, else only where the
// name is still free. The source goes only once the copy that took the name holds what was copied and no
// file of the source was saved meanwhile, checked once the source took its hidden name, so that nothing
// saved into it before then goes with it; otherwise, or when the source cannot be set aside, the source
// comes back, the copy goes again and what stood there comes back. inRemoveSource removes the source from
// the path given, its hidden part's (or its own on a read-only file system, which keeps it).
void MoveByCopying(const GPathName& inItem, const GPathName& inTarget, bool inReplace,
                   const CopyMaker& inCopy, const std::function<void(const std::string&)>& inRemoveSource)
{
    const std::string source = PMacFileSystemImp::ToSystemText(inItem);
    const std::string target = PMacFileSystemImp::ToSystemText(inTarget);
    PMacHiddenParts::ClearLeftoversOf(source);
    PMacMovedSource::CheckRemovable(source);
    const PMacFolderWalk::SourceStamps stamps(source);
    PMacDisplacedItem replaced;
    PMacDisplacedItem::MakeInPlace(
        target, "moving", inReplace,
        [&](const std::string& inHidden, PMacHiddenParts::PartLock& ioLock) {
            inCopy(PMacFileSystemImp::FromSystemText(inHidden), ioLock);
        },
        &replaced);
    PMacHiddenParts::PartLock asideLock;
    std::string aside;
    try {
        aside = PMacMovedSource::SetAsideChecked(source, target, stamps, asideLock);
    } catch (const GException&) {
        std::vector<std::string> remained;
        PMacFolderWalk::RemoveTree(target, false, remained);
        throw;
    }
    replaced.Commit();
    inRemoveSource(aside);
}

// Moves an item into a folder, by a rename where one can take it there, else by a copy and the deletion
// of the source. The locked flag follows the item, or goes back to the source on failure.
void MoveOrCopy(const GPathName& inItem, const GPathName& inDestinationFolder, GPathName& outNewPath,
                bool inReplace, const std::function<bool()>& inMove, const CopyMaker& inCopy,
                const std::function<void(const std::string&)>& inRemoveSource)
{
    // A source that is gone may be one that a killed move of it set aside: one not yet checked against its
    // copy comes back whole, and is moved; the removal of a checked one is finished now, whatever stands at
    // the target. What that keeps comes back under the source's name, and is no source to move: put over
    // the target, it would replace the whole copy that move placed there.
    const std::string source = PMacFileSystemImp::ToSystemText(inItem);
    if (!Exists(source)) {
        const bool cameBackWhole = PMacHiddenParts::ClearLeftoversOf(source);
        if (!cameBackWhole && Exists(source)) {
            GExceptionContextGuard context(inItem);
            throw GSimpleException(GErrorID::kNotFound);
        }
    }
    GPathName folder = PrepareTarget(inItem, inDestinationFolder, outNewPath);
    const std::string target = PMacFileSystemImp::ToSystemText(outNewPath);
    PMacHiddenParts::ClearLeftoversOf(target);
    const bool taken = Exists(target);
    if (taken)
        PMacDisplacedItem::CheckReplacing(source, outNewPath, inReplace);
    GExceptionContextGuard context(GErrorID::kMoving, inItem, outNewPath);
    bool wasLocked = UnlockForMove(inItem);
    try {
        const bool renamable = !CrossesFileSystems(source, PMacFileSystemImp::ToSystemText(folder));
        if (!renamable || !MoveByRenaming(inItem, outNewPath, taken, inMove))
            MoveByCopying(inItem, outNewPath, inReplace, inCopy, inRemoveSource);
    } catch (const GException& failure) {
        RelockAfterFailure(inItem, wasLocked);
        // The failure's own text says which item failed; one that this move's context names already
        // gets it once.
        const bool namesThisMove =
            failure.GetContext() == GExceptionContextRegistry::GetCurrentContextMessage();
        throw GCustomException(failure.GetID(),
                               namesThisMove ? failure.GetMessageString() : failure.GetFullMessageString());
    }
    if (wasLocked)
        PMacFileSystemImp::SetLocked(outNewPath, true);
}

// The source of a folder moved by copying goes from its hidden part inAside, except what the copy left
// out, which comes back under the source's name with the folders that hold it. What else stayed is told
// to the thread's listener; without one it fails the move.
void RemoveMovedFolder(const GPathName& inFolder, const std::string& inAside)
{
    std::vector<std::string> remained;
    PMacMovedSource::RemoveFolder(PMacFileSystemImp::ToSystemText(inFolder), inAside, remained);
    PMacFileLeftBehind::TellRemained(PMacMovedSource::Stuck(remained));
}

// The source of a file moved by copying goes from its hidden part inAside; one that its read-only file
// system keeps remains beside its copy and is told, as what stays of a moved folder is.
void RemoveMovedFile(const GPathName& inFile, const std::string& inAside)
{
    const std::string file = PMacFileSystemImp::ToSystemText(inFile);
    std::string remained;
    if (inAside == file && IsOnReadOnlyFileSystem(file))
        PMacFileLeftBehind::TellRemained({file});
    else if (!PMacMovedSource::RemoveFile(file, inAside, remained))
        PMacFileLeftBehind::TellRemained({remained});
}

}  // namespace

void PMacFileSystemImp::RenameFile(GPathName& ioPath, const GString& inNewName, const GFileKind* inKind,
                                   bool inAddExtension)
{
    GPathName newPath(ioPath.GetParent(), GPathName(inNewName));
    if (inAddExtension && inKind != nullptr)
        newPath.SetExtension(inKind->GetExtension());
    GExceptionContextGuard context(GErrorID::kMoving, ioPath, newPath);
    if (!IsFile(ioPath))
        throw GSimpleException(GErrorID::kNotFound);
    CocoaMoveItem(ioPath, newPath);
    ioPath = newPath;
    if (inKind != nullptr)
        CocoaSetCodes(newPath, inKind->GetCreatorCode(), inKind->GetTypeCode());
}

void PMacFileSystemImp::RenameFolder(GPathName& ioPath, const GString& inNewName)
{
    GPathName newPath(ioPath.GetParent(), GPathName(inNewName));
    GExceptionContextGuard context(GErrorID::kMoving, ioPath, newPath);
    if (!IsFolder(ioPath))
        throw GSimpleException(GErrorID::kNotFound);
    CocoaMoveItem(ioPath, newPath);
    ioPath = newPath;
}

// Never replaces: an existing item at the destination is an error, as the Finder's move is.
void PMacFileSystemImp::CocoaMoveItem(const GPathName& inSource, const GPathName& inDestination)
{
    if (!RenameNoReplace(UsableText(inSource), UsableText(inDestination)))
        ThrowSystemError(errno);
}

void PMacFileSystemImp::SetFileKind(GPathName& ioPath, const GFileKind& inKind, bool inChangeExtension)
{
    GExceptionContextGuard context(ioPath);
    if (CocoaIsAliasFile(ioPath)) {
        GPathName resolved;
        ThrowOSError(CocoaResolveAliases(ioPath, resolved, nullptr));
        ioPath = resolved;
    }
    if (inChangeExtension && ioPath.GetExtension() != inKind.GetExtension()) {
        GPathName renamed = ioPath;
        renamed.SetExtension(inKind.GetExtension());
        RenameFile(ioPath, renamed.GetName(), &inKind, true);
        return;
    }
    if (!IsFile(ioPath))
        throw GSimpleException(GErrorID::kIsAFolder);
    CocoaSetCodes(ioPath, inKind.GetCreatorCode(), inKind.GetTypeCode());
}

void PMacFileSystemImp::MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                                 GPathName& outNewPath, bool inReplace)
{
    {
        GExceptionContextGuard context(inFile);
        if (IsFolder(inFile))
            throw GSimpleException(GErrorID::kNotFound);
    }
    MoveOrCopy(
        inFile, inDestinationFolder, outNewPath, inReplace,
        [&] { return CocoaMoveFile(inFile, outNewPath) == kNoErr; },
        // The copy keeps the file as it was: its permissions and access lists too.
        [&](const GPathName& inHidden, PMacHiddenParts::PartLock& ioLock) {
            PMacItemCopy::CopyItem(UsableText(inFile), UsableText(inHidden), PMacItemCopy::Purpose::kMove,
                                   &ioLock);
        },
        [&](const std::string& inAside) { RemoveMovedFile(inFile, inAside); });
}

void PMacFileSystemImp::MoveFile(const GPathName& inFile, const GPathName& inDestinationFolder,
                                 bool inReplace)
{
    GPathName newPath;
    MoveFile(inFile, inDestinationFolder, newPath, inReplace);
}

void PMacFileSystemImp::MoveFolder(const GPathName& inFolder, const GPathName& inDestinationFolder,
                                   GPathName& outNewPath, bool inReplace)
{
    {
        GExceptionContextGuard context(inFolder);
        if (IsFile(inFolder))
            throw GSimpleException(GErrorID::kNotFound);
        GPathName destination;
        CocoaResolveAliases(inDestinationFolder, destination, nullptr);
        // A folder cannot go inside itself.
        if (IsWithin(ToSystemText(destination), ToSystemText(inFolder)))
            throw GSimpleException(GErrorID::kBadMove);
    }
    MoveOrCopy(
        inFolder, inDestinationFolder, outNewPath, inReplace,
        [&] { return CocoaMoveFolder(inFolder, outNewPath); },
        [&](const GPathName& inHidden, PMacHiddenParts::PartLock& ioLock) {
            PMacFolderWalk::CopyFolderTreeAsMoved(inFolder, inHidden, &ioLock);
        },
        [&](const std::string& inAside) { RemoveMovedFolder(inFolder, inAside); });
}

int16 PMacFileSystemImp::CocoaMoveFile(const GPathName& inSource, const GPathName& inDestination)
{
    std::string source;
    std::string destination;
    if (!TryUsableText(inSource, source) || !TryUsableText(inDestination, destination))
        return kBadNameErr;
    if (!RenameNoReplace(source, destination))
        return kBadMoveErr;
    // Where letter case is ignored the old spelling still reaches the item, which its folder lists under
    // the new one only.
    const bool sourceGone = !Exists(source) || (DifferInCaseOnly(source, destination) && !IsListed(source));
    return sourceGone && Exists(destination) ? kNoErr : kBadMoveErr;
}

bool PMacFileSystemImp::CocoaMoveFolder(const GPathName& inSource, const GPathName& inDestination)
{
    return RenameNoReplace(UsableText(inSource), UsableText(inDestination));
}
