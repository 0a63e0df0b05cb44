#include "helper/files/FileHandler.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"
#include "foundation/core/PMacMovedSource.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/FileDates.h"
#include "helper/files/FileHandlerRules.h"
#include "helper/files/FolderWalk.h"
#include "network/support/QtConversions.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Velmora {

using namespace FileRules;

namespace {

constexpr int kRenameAttempts = 20;
constexpr unsigned long kRenamePauseMs = 1000;

const QString kCopyContext = QStringLiteral("FileHandler::copy");
const QString kCopyFileContext = QStringLiteral("FileHandler::copyFile");
const QString kCopyFolderContext = QStringLiteral("FileHandler::copyFolder");
const QString kRenameContext = QStringLiteral("FileHandler::rename");
const QString kRenameFileContext = QStringLiteral("FileHandler::renameFile");
const QString kRenameFolderContext = QStringLiteral("FileHandler::renameFolder");
const QString kAddPrefixContext = QStringLiteral("FileHandler::renameAddPrefix");

// Set by a move between volumes for the copy it makes: the placement of that copy (not of the entries
// inside it) keeps what stood at the target aside, so that it can come back when the source stays.
thread_local QString* tKeepAside = nullptr;

// Set by a move by copying whose source kept items on purpose (what the copy left out, what could
// not be removed): they are named already and must not go now.
thread_local bool tSourceKept = false;

// Why the copy under way on this thread failed, as its first line said: the lines of the moves built on it
// carry it.
thread_local QString tCopyFailure;

// Keeps why the copy under way fails, unless an earlier line of it said so: the first one is its reason.
void NoteCopyFailure(const QString& inReason)
{
    if (tCopyFailure.isEmpty())
        tCopyFailure = inReason;
}

// Logs a line that says why a copy fails (NoteCopyFailure).
void LogCopyFailure(FileHandler& ioHandler, const QString& inLine, const QString& inContext)
{
    NoteCopyFailure(inLine);
    ioHandler.logError(inLine, inContext);
}

const QString kPermissionsMessage = QStringLiteral("Failed to set permissions for the file: ");
const QString kSameNameExisted = QStringLiteral("Can't copy file, a file with the same name existed: ");

QString CleanAbsolute(const QString& inPath)
{
    return QDir::cleanPath(QFileInfo(inPath).absoluteFilePath());
}

// Both paths lead to one item: the same path, a link to it, or another hard link.
bool IsSameItem(const QString& inPath1, const QString& inPath2)
{
    FolderWalk::Identity first;
    FolderWalk::Identity second;
    return FolderWalk::identify(inPath1, first) && FolderWalk::identify(inPath2, second) && first == second;
}

std::string SystemText(const QString& inPath)
{
    return QFile::encodeName(inPath).toStdString();
}

// The source still stands apart from the item a rename made of it: it is neither that item under another
// link nor under a name that the file system takes for the new one (the same name in other letter case,
// which FUSE file systems may even show as another item), and may go.
bool StandsApartFrom(const QString& inSource, const QString& inResult)
{
    if (!QFileInfo::exists(inSource) || IsSameItem(inSource, inResult))
        return false;
    const std::string source = SystemText(CleanAbsolute(inSource));
    return !PMacFileSupport::DifferInCaseOnly(source, SystemText(CleanAbsolute(inResult)))
           || PMacFileSupport::IsListed(source);
}

// A rename can take the source to the destination's folder: one mount holds both (two mounts of one file
// system, bind mounts, refuse it whatever their devices say). A folder that is not there lies on none.
bool OnOneMount(const QString& inSource, const QString& inDestination)
{
    return PMacFileSupport::OnOneMount(SystemText(CleanAbsolute(inSource)),
                                       SystemText(QFileInfo(inDestination).absolutePath()));
}

// The target is the source under another spelling that its file system takes for the same name.
bool IsOtherSpelling(const QString& inSource, const QString& inTarget)
{
    return PMacFileSupport::IsOtherSpelling(SystemText(CleanAbsolute(inSource)),
                                            SystemText(CleanAbsolute(inTarget)));
}

// The entry is the item or one of the folders it lies in (links followed).
bool IsOrHolds(const QString& inEntry, const QString& inItem)
{
    FolderWalk::Identity entry;
    if (!FolderWalk::identify(inEntry, entry))
        return false;
    QString path = QFileInfo(inItem).absoluteFilePath();
    for (;;) {
        FolderWalk::Identity identity;
        if (FolderWalk::identify(path, identity) && identity == entry)
            return true;
        const QString folder = QFileInfo(path).absolutePath();
        if (folder == path)
            return false;
        path = folder;
    }
}

// The hidden name a copy is made under, of its own: the file layer's name for a copy that grows
// (".<name>.copying-<process>-<n>"), which no other copy takes, and whose leftover, once its process has
// ended, the next copy to the name clears. (The name as AppleFiles stores it, which the copy gets.)
QString HiddenCopyName(const QDir& inFolder, const QString& inName)
{
    const std::string target =
        QFile::encodeName(inFolder.absoluteFilePath(AppleFiles::storedName(inName))).toStdString();
    return QFile::decodeName(
        QByteArray::fromStdString(PMacFileSupport::NameText(PMacHiddenParts::SiblingFor(target, "copying"))));
}

// The items that wait aside on this thread, each locked while its operation may still put it back, so
// that no collector takes it meanwhile.
thread_local std::map<QString, PMacHiddenParts::PartLock> tHeldAside;

// Locks the item at inPath before it goes aside as inAside: the lock goes with it.
void HoldAside(const QString& inPath, const QString& inAside)
{
    PMacHiddenParts::PartLock lock;
    lock.HoldExisting(SystemText(inPath));
    tHeldAside[inAside] = std::move(lock);
}

// Whether the text is an absolute path; a relative one would name an item in whatever folder the
// process happens to work in.
bool IsAbsolutePath(const QString& inPath)
{
    return inPath.startsWith(QLatin1Char('/'));
}

// The name as AppleFiles stores it.
QString StoredPath(const QString& inPath)
{
    const QFileInfo info(inPath);
    return info.absoluteDir().absoluteFilePath(AppleFiles::storedName(info.fileName()));
}

// A name in the item's own folder: one path element.
bool IsNameInFolder(const QString& inName)
{
    return !inName.isEmpty() && inName != QLatin1String(".") && inName != QLatin1String("..")
           && !inName.contains(QLatin1Char('/'));
}

// rename(2): a file put over a file replaces it in one step.
bool RenameReplacing(const QString& inFrom, const QString& inTo)
{
    return std::rename(QFile::encodeName(inFrom).constData(), QFile::encodeName(inTo).constData()) == 0;
}

// renameat2(2) that swaps the two items in one step; false where the file system cannot.
bool SwapPlaces(const QString& inFirst, const QString& inSecond)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(inFirst).constData(), AT_FDCWD,
                       QFile::encodeName(inSecond).constData(), RENAME_EXCHANGE)
           == 0;
}

// A new folder at the path, owner-only, held by ioLock from the moment it is made.
bool MakeHeldFolder(const QString& inPath, PMacHiddenParts::PartLock& ioLock)
{
    const std::string path = SystemText(inPath);
    return ::mkdir(path.c_str(), S_IRWXU) == 0
           && ioLock.HoldNew(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Swaps the copy with what stands at the target, which then waits aside as outAside, held. The copy takes
// that name first, the file layer's name for an item that waits aside ("replaced"), so that whichever of
// the two a kill leaves there is settled as such: it comes back where the target's name is free, else it
// goes. False, the copy under its own name again, where the file system cannot swap them.
bool SwapHoldingAside(const QString& inCopy, const QString& inTarget, QString& outAside)
{
    const std::string aside = PMacHiddenParts::SiblingFor(SystemText(inTarget), "replaced");
    if (!PMacFileSupport::RenameNoReplace(SystemText(inCopy), aside))
        return false;
    outAside = QFile::decodeName(QByteArray::fromStdString(aside));
    HoldAside(inTarget, outAside);
    if (SwapPlaces(outAside, inTarget))
        return true;
    tHeldAside.erase(outAside);
    PMacFileSupport::RenameNoReplace(aside, SystemText(inCopy));
    outAside.clear();
    return false;
}

// A copy put over a folder that holds its source would remove the source with that folder: refused and
// logged.
bool RefusedAsHolderOfSource(FileHandler& ioHandler, const QString& inSource, const QString& inTarget,
                             const QString& inContext)
{
    if (!IsOrHolds(inTarget, inSource))
        return false;
    ioHandler.logError(
        QStringLiteral("Can't replace a folder that holds the source: %1 holds %2").arg(inTarget, inSource),
        inContext);
    return true;
}

// The file system takes the target for another item that its folder lists under another spelling
// ("STRASSE.txt" for "strasse.txt" on exFAT, the source being "Straße.txt"): an item the caller did not
// name, which a rename must not replace. Refused and logged.
bool RefusedAsOtherSpelling(FileHandler& ioHandler, const QString& inSource, const QString& inTarget,
                            const QString& inContext)
{
    const std::string target = SystemText(CleanAbsolute(inTarget));
    const std::string listed = PMacFileSupport::ListedSpellingOf(target);
    if (listed.empty() || listed == PMacFileSupport::NameText(SystemText(CleanAbsolute(inSource))))
        return false;
    const QString there =
        QFile::decodeName(PMacFileSupport::JoinText(PMacFileSupport::ParentText(target), listed).c_str());
    ioHandler.logError(QStringLiteral("Can't rename %1 to %2: %3 is there already under that name")
                           .arg(inSource, inTarget, there),
                       inContext);
    return true;
}

// A target ending in "." or ".." names a folder other than the item it seems to name: refused and logged.
bool RefusedAsDotTarget(FileHandler& ioHandler, const QString& inDestination, const QString& inContext)
{
    QString path = inDestination;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name != QLatin1String(".") && name != QLatin1String(".."))
        return false;
    ioHandler.logError(QStringLiteral("Can't copy to a path that ends in \".\" or \"..\": ") + inDestination,
                       inContext);
    return true;
}

// In the folder a copy made, an entry that stands there already is one copied before under a name that
// the file system takes for the same (letter case ignored): the copy would keep one of the two. Refused
// and logged, naming both.
bool RefusedAsNameClash(FileHandler& ioHandler, const QString& inSource, const QDir& inCopy,
                        const std::vector<QString>& inCopied, const QString& inName)
{
    const QString there = inCopy.absoluteFilePath(inName);
    if (!isPresent(there))
        return false;
    for (const QString& other : inCopied) {
        // One item may have other identities under its names (FUSE): then its names differ in case only.
        if (other == inName
            || (!IsSameItem(inCopy.absoluteFilePath(other), there)
                && other.toCaseFolded() != inName.toCaseFolded()))
            continue;
        const QDir source(inSource);
        LogCopyFailure(ioHandler,
                       QString::fromStdString(PMacFileSupport::NameClashMessage(
                           QFile::encodeName(source.absoluteFilePath(other)).toStdString(),
                           QFile::encodeName(source.absoluteFilePath(inName)).toStdString(),
                           QFile::encodeName(inCopy.absolutePath()).toStdString())),
                       kCopyFolderContext);
        return true;
    }
    return false;
}

// Clears what killed operations left in the item's folder (PMacHiddenParts::ClearLeftoversOf); what stayed
// of a killed move's source, whose removal that finishes, is logged. True when an item set aside came back
// whole under the item's name.
bool ClearLeftovers(FileHandler& ioHandler, const std::string& inItem, const QString& inContext)
{
    PMacFileLeftBehind told;
    const bool cameBackWhole = PMacHiddenParts::ClearLeftoversOf(inItem);
    for (const std::string& line : told.GetLines())
        ioHandler.logError(QString::fromStdString(line), inContext);
    return cameBackWhole;
}

// Before a move between file systems copies anything: what a killed move of the source left goes, and a
// source that this user may not remove from its folder fails the move (logged), so that nothing at the
// target is replaced for it.
bool SourceMayGo(FileHandler& ioHandler, const std::string& inSource, const QString& inContext)
{
    BasicFrameworkSafeInitializer framework;
    ClearLeftovers(ioHandler, inSource, inContext);
    try {
        PMacMovedSource::CheckRemovable(inSource);
        return true;
    } catch (const GException& failure) {
        ioHandler.logError(GStringToQString(failure.GetMessageString()), inContext);
        return false;
    }
}

// Once its copy stands whole the source takes a hidden name, held by ioLock, from which it goes (see
// PMacMovedSource); one that its read-only file system keeps stays where it is (outAside is its own path).
// Only then is it checked against the copy at inCopy, so that nothing saved into it before goes with it:
// one that differs comes back (PMacMovedSource::SetAsideChecked). False, logged, when it cannot be renamed
// or differs: it stands as it was.
bool SetSourceAside(FileHandler& ioHandler, const std::string& inSource, const QString& inCopy,
                    const PMacFolderWalk::SourceStamps& inStamps, PMacHiddenParts::PartLock& ioLock,
                    std::string& outAside, const QString& inContext)
{
    BasicFrameworkSafeInitializer framework;
    try {
        outAside = PMacMovedSource::SetAsideChecked(inSource, SystemText(inCopy), inStamps, ioLock);
        return true;
    } catch (const GException& failure) {
        ioHandler.logError(GStringToQString(failure.GetFullMessageString()), inContext);
        return false;
    }
}

// A folder copy that lacks in its place what it held under its hidden name lost it in the rename (see
// PMacFolderWalk::PlacedFolderItems); the line that names what is missing is logged.
bool LostInTheRename(FileHandler& ioHandler, const PMacFolderWalk::PlacedFolderItems& inMade,
                     const QString& inPlaced, const QString& inContext)
{
    BasicFrameworkSafeInitializer framework;
    try {
        inMade.Check(SystemText(inPlaced));
        return false;
    } catch (const GException& failure) {
        ioHandler.logError(GStringToQString(failure.GetMessageString()), inContext);
        return true;
    }
}

// The name the copy or move just took is on the disk (PMacItemCopy::SyncPlaced; for a move by a rename,
// PMacItemCopy::SyncMoved, which takes it back where that failed); otherwise it is no copy yet, and says why.
bool SyncedPlacement(FileHandler& ioHandler, const QString& inPlaced, const QString& inMovedFrom,
                     const QString& inContext, bool inReplaced = false)
{
    BasicFrameworkSafeInitializer framework;
    try {
        if (inMovedFrom.isEmpty())
            PMacItemCopy::SyncPlaced(SystemText(inPlaced));
        else
            PMacItemCopy::SyncMoved(SystemText(inMovedFrom), SystemText(inPlaced), inReplaced);
        return true;
    } catch (const GException& failure) {
        LogCopyFailure(ioHandler, GStringToQString(failure.GetFullMessageString()), inContext);
        return false;
    }
}

// The folder copy, whole, gets its source's permissions and access lists, as cp -a gives them; what the
// copy's file system refuses of them is said in an error line, and the copy stays the user's alone.
bool GaveFolderItsPermissions(FileHandler& ioHandler, const QString& inSource,
                              const PMacHiddenParts::PartLock& inCopy)
{
    const std::string source = SystemText(QDir(inSource).absolutePath());
    const int folder = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (folder < 0 || ::fstat(folder, &status) != 0) {
        LogCopyFailure(ioHandler,
                       QStringLiteral("Can't read the permissions of %1: %2")
                           .arg(inSource, QString::fromLocal8Bit(std::strerror(errno))),
                       kCopyFolderContext);
        if (folder >= 0)
            ::close(folder);
        return false;
    }
    PMacFileLeftBehind refused;
    PMacItemCopy::CarryPermissions(folder, inCopy.Get(), status.st_mode, true, source);
    ::close(folder);
    for (const std::string& line : refused.GetLines())
        ioHandler.logError(QString::fromStdString(line), kCopyFolderContext);
    return true;
}

// The files of a folder copy reached its file system; otherwise the copy is no copy, and says why.
bool SyncedTree(FileHandler& ioHandler, PMacItemCopy::HiddenTree& ioTree,
                const PMacHiddenParts::PartLock& inCopy, const QString& inPath)
{
    try {
        ioTree.Finish(inCopy.Get(), SystemText(inPath));
        return true;
    } catch (const GException& failure) {
        LogCopyFailure(ioHandler, GStringToQString(failure.GetMessageString()), kCopyFolderContext);
        return false;
    }
}

}  // namespace

bool FileHandler::refuseSameItem(const QString& inSource, const QString& inTarget, const QString& inWhat,
                                 const QString& inContext)
{
    if (!IsSameItem(inSource, inTarget))
        return false;
    logError(inWhat + inTarget, inContext);
    return true;
}

bool FileHandler::refuseIntoItself(const QString& inFolder, const QString& inTarget, const QString& inWhat,
                                   const QString& inContext)
{
    if (!PMacFileSupport::IsInsideFolder(QFile::encodeName(inTarget).toStdString(),
                                         QFile::encodeName(inFolder).toStdString()))
        return false;
    logError(
        QStringLiteral("Can't %1 a folder into itself: %2 lies inside %3").arg(inWhat, inTarget, inFolder),
        inContext);
    return true;
}

bool FileHandler::refuseRelativePaths(const QString& inSource, const QString& inDestination,
                                      const QString& inContext)
{
    for (const QString& path : {inSource, inDestination}) {
        if (!IsAbsolutePath(path)) {
            logError(
                QStringLiteral("The path \"%1\" is relative: the file services take absolute paths only.")
                    .arg(path),
                inContext);
            return true;
        }
    }
    return false;
}

bool FileHandler::setAside(const QString& inTarget, QString& outAside)
{
    outAside.clear();
    const QFileInfo target(inTarget);
    if (!isPresent(target))
        return true;
    // The file system layer's name for an item that waits aside: a killed operation's item comes back.
    const QString aside = QFile::decodeName(QByteArray::fromStdString(
        PMacHiddenParts::SiblingFor(QFile::encodeName(target.absoluteFilePath()).toStdString(), "replaced")));
    HoldAside(target.absoluteFilePath(), aside);
    if (!RenameKeeping(target.absoluteFilePath(), aside)) {
        tHeldAside.erase(aside);
        return false;
    }
    outAside = aside;
    return true;
}

void FileHandler::settleAside(const QString& inAside, const QString& inTarget, bool inPlaced,
                              const QString& inContext)
{
    if (inAside.isEmpty())
        return;
    // Another process may have put it back meanwhile, as it puts back what a killed operation left aside.
    if (inPlaced) {
        remove(inAside, true);
        // Left on the disk, what stood at the target would come back once its name is free.
        PMacItemCopy::SyncFolderOf(SystemText(inAside));
    } else if (!RenameKeeping(inAside, inTarget) && isPresent(inAside))
        logError(QStringLiteral("Can't put back what stood at the target; it is kept as: ") + inAside,
                 inContext);
    tHeldAside.erase(inAside);
}

bool FileHandler::copy(const QString& inSource, const QString& inDestination, QString& outResultPath,
                       QString& ioAux, void* inContext, QString* ioExtra)
{
    applyDefaultContext(inContext);
    if (refuseRelativePaths(inSource, inDestination, kCopyContext))
        return false;
    const QFileInfo source(inSource);
    if (!isPresent(source)) {
        logError(QStringLiteral("File does not exist: ") + inSource, kCopyContext);
        return false;
    }
    // A link to a folder is copied as a link: put into the folder it leads to, it would hold itself.
    if (source.isSymLink() && source.isDir()
        && refuseIntoItself(inSource, CleanAbsolute(inDestination), QStringLiteral("copy"), kCopyContext))
        return false;
    repairPermissions(inSource, Access::kRead, kPermissionsMessage, kCopyContext);
    if (isFolder(source))
        return copyFolder(inSource, inDestination, outResultPath, ioAux, inContext);
    return copyFile(inSource, inDestination, outResultPath, ioAux, inContext, ioExtra);
}

bool FileHandler::copy(const QString& inSource, const QString& inDestination, void* inContext,
                       QString* ioExtra)
{
    QString resultPath;
    QString aux;
    return copy(inSource, inDestination, resultPath, aux, inContext, ioExtra);
}

void FileHandler::copyCompanion(const QString& inSource, const QString& inResultPath, bool inReplacedFile,
                                QString& ioAux, void* inContext)
{
    const QString companion = existingCompanionOf(inSource);
    if (companion.isEmpty()) {
        if (inReplacedFile)
            removeCompanion(inResultPath);
        return;
    }
    QString resultPath;
    QString extra;
    copy(companion, companionPathFor(inResultPath), resultPath, ioAux, inContext, &extra);
}

// The copy keeps a hidden name until it is complete (the name the copy really gets), then takes the
// final name in one rename; the companion follows. What stood there stays until the copy is in place.
bool FileHandler::placeCopy(Item inItem, const QString& inSource, QDir& ioFolder, const QString& inName,
                            const QString& inResultPath, QString& ioAux, void* inContext)
{
    // Only a move by copying keeps what stood at the target aside.
    QString* const keepAside = std::exchange(tKeepAside, nullptr);
    const Copy copy = keepAside ? Copy::kForMove : Copy::kFollowingLinks;
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kCopyFileContext : kCopyFolderContext;
    ClearLeftovers(*this, SystemText(inResultPath), context);
    const QString hidden = HiddenCopyName(ioFolder, inName);
    const QString hiddenPath = ioFolder.absoluteFilePath(hidden);
    // Messages name what lies in the copy by the target, whose name it is to take.
    const PMacHiddenParts::NamedAsTarget named(SystemText(hiddenPath), SystemText(inResultPath));
    if (!makeHiddenCopy(inItem, copy, inSource, ioFolder, hidden, inContext))
        return false;
    const QFileInfo old(inResultPath);
    const bool replacesFile = isPresent(old) && !isFolder(old);
    // rename(2) puts a file over a file in one step; anything else, or what is to be kept, swaps places
    // with the copy in one step and waits aside. Only where no swap is possible is it put aside while the
    // copy takes its name.
    const bool atOnce = isFile && !isFolder(old) && !keepAside;
    QString aside;
    bool renamed = false;
    int error = 0;
    const PMacFolderWalk::PlacedFolderItems made =
        isFile ? PMacFolderWalk::PlacedFolderItems()
               : PMacFolderWalk::PlacedFolderItems(SystemText(hiddenPath));
    beginChange(ioFolder.absolutePath());
    if (atOnce) {
        renamed = RenameReplacing(hiddenPath, inResultPath);
    } else if (isPresent(old) && SwapHoldingAside(hiddenPath, inResultPath, aside)) {
        renamed = true;
    } else if (setAside(inResultPath, aside) || isCompanionName(inName) || !isPresent(inResultPath)) {
        // What stood there may have gone meanwhile: then nothing is left to put aside.
        renamed = ioFolder.rename(hidden, inName);
    } else {
        error = errno;
        endChange(ioFolder.absolutePath());
        // The whole copy goes again: nothing of it stays beside the target.
        removeCopy(hiddenPath);
        LogCopyFailure(*this,
                       QStringLiteral("Can't put aside what stands at the target, %1: %2")
                           .arg(old.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(error))),
                       context);
        return false;
    }
    error = errno;
    endChange(ioFolder.absolutePath());
    // What the rename left of a copy it lost goes again, and so does one whose name could not be put on the
    // disk (but for a file put over a file, which nothing waits aside for): what stood there comes back.
    bool lost = renamed && !isFile && LostInTheRename(*this, made, inResultPath, context);
    if (renamed && !lost && !SyncedPlacement(*this, inResultPath, QString(), context)) {
        if (atOnce)
            return false;
        lost = true;
    }
    if (lost)
        remove(inResultPath, true);
    if (keepAside && renamed && !lost)
        *keepAside = aside;
    else
        settleAside(aside, inResultPath, renamed && !lost, context);
    if (lost)
        return false;
    if (!renamed) {
        // A copy taken away meanwhile (by a program that took it for a leftover) is what failed.
        const QString reason = removeCopy(hiddenPath)
                                   ? QString::fromLocal8Bit(std::strerror(error))
                                   : QStringLiteral("its copy was taken away before it could take the name");
        LogCopyFailure(*this,
                       (isFile ? QStringLiteral("Can't create destination file: ") + inResultPath
                               : QStringLiteral("Can't create destination dir: ") + inName)
                           + QStringLiteral(": ") + reason,
                       context);
        return false;
    }
    copyCompanion(inSource, inResultPath, replacesFile, ioAux, inContext);
    return true;
}

bool FileHandler::removeCopy(const QString& inHiddenPath)
{
    if (!isPresent(inHiddenPath))
        return false;
    remove(inHiddenPath, true);
    return true;
}

// The copy under its hidden name, a name of this copy's own; a copy that fails leaves nothing there.
bool FileHandler::makeHiddenCopy(Item inItem, Copy inCopy, const QString& inSource, const QDir& inFolder,
                                 const QString& inHidden, void* inContext)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kCopyFileContext : kCopyFolderContext;
    const QString hiddenPath = inFolder.absoluteFilePath(inHidden);
    if (inItem == Item::kFolderEntries)
        return copyEntries(inSource, inFolder, inHidden, inContext);
    QString error;
    QStringList leftBehind;
    const bool copied =
        inCopy == Copy::kForMove
            ? AppleFiles::copyForMove(inSource, inFolder.absolutePath(), inHidden, error, &leftBehind)
            : AppleFiles::copyFile(inSource, inFolder.absolutePath(), inHidden, error, &leftBehind);
    for (const QString& line : leftBehind)
        logError(line, context);
    if (copied)
        return true;
    // Named as the copy would have been: its hidden name is gone by now.
    const QString shown =
        QFile::decodeName(QByteArray::fromStdString(PMacHiddenParts::ShownPath(SystemText(hiddenPath))));
    logError(QStringLiteral("Error in AppleFiles::copyFile: ") + error, context);
    NoteCopyFailure(error);
    logError(isFile ? QStringLiteral("Cannot copy file '%1': %2").arg(shown, error)
                    : QStringLiteral("Can't copy directory: %1: %2").arg(shown, error),
             context);
    return false;
}

bool FileHandler::copyEntries(const QString& inSource, const QDir& inFolder, const QString& inHidden,
                              void* inContext)
{
    // The entries go into a folder made just now: none of them has leftovers to clear.
    PMacHiddenParts::WithinFolderCopy withinThisCopy;
    const QString hiddenPath = inFolder.absoluteFilePath(inHidden);
    // Held from its making to its placing, and the user's alone until it gets its source's permissions.
    PMacHiddenParts::PartLock lock;
    if (!MakeHeldFolder(hiddenPath, lock)) {
        LogCopyFailure(*this,
                       QStringLiteral("Can't create 'hidden' directory: %1: %2")
                           .arg(inHidden, QString::fromLocal8Bit(std::strerror(errno))),
                       kCopyFolderContext);
        return false;
    }
    // Its files reach the disk together, before the folder takes its name. A tree that failed ends first,
    // its files closed: a FUSE file system keeps a file removed while open under a hidden name of its own,
    // and the copy's folder could not go with it.
    bool copied;
    {
        PMacItemCopy::HiddenTree tree(SystemText(hiddenPath));
        copied = copyEntriesInto(inSource, QDir(hiddenPath), inContext)
                 && GaveFolderItsPermissions(*this, inSource, lock)
                 && SyncedTree(*this, tree, lock, hiddenPath);
    }
    // Entries copied into a folder made again in its place would make an incomplete copy.
    const bool whole = lock.Leads(SystemText(hiddenPath));
    if (copied && whole)
        return true;
    if (!whole)
        LogCopyFailure(
            *this,
            QStringLiteral("The hidden directory of the copy went while the copy was made: ") + hiddenPath,
            kCopyFolderContext);
    // Nothing but this copy makes anything under its name.
    if (isPresent(hiddenPath))
        remove(hiddenPath, true);
    return false;
}

bool FileHandler::copyEntriesInto(const QString& inSource, const QDir& inTarget, void* inContext)
{
    std::vector<FolderEntry> entries;
    QString listing;
    if (!FolderWalk::list(QFile::encodeName(QDir(inSource).absolutePath()), FolderWalk::Listing::kComplete,
                          entries, listing)) {
        LogCopyFailure(*this, listing, kCopyFolderContext);
        return false;
    }
    // Files first, then folders; what a copy never reads is left out with a line, as a whole copy does.
    std::vector<QString> copied;
    for (const bool folders : {false, true}) {
        for (const FolderEntry& entry : entries) {
            if (entry.isDir() != folders || PMacHiddenParts::IsOperationPart(entry.name().toStdString()))
                continue;
            if (const char* kind = PMacFileLeftBehind::LeftOutKind(entry.bytes.toStdString())) {
                logError(QString::fromStdString(
                             PMacFileLeftBehind::NotCopiedLine(entry.bytes.toStdString(), kind)),
                         kCopyFolderContext);
                continue;
            }
            if (!entry.hasTextPath()) {
                LogCopyFailure(*this, entry.notTextMessage(), kCopyFolderContext);
                return false;
            }
            const QString name = QFileInfo(entry.path()).fileName();
            if (RefusedAsNameClash(*this, inSource, inTarget, copied, name))
                return false;
            QString extra;
            if (!copy(entry.path(), inTarget.absoluteFilePath(name), inContext, &extra)) {
                logError((folders ? QStringLiteral("Can't copy dir: ") : QStringLiteral("Can't copy file: "))
                             + entry.path(),
                         kCopyFolderContext);
                return false;
            }
            copied.push_back(name);
        }
    }
    return true;
}

bool FileHandler::copyFile(const QString& inSource, const QString& inDestination, QString& outResultPath,
                           QString& ioAux, void* inContext, QString* ioExtra)
{
    applyDefaultContext(inContext);
    if (RefusedAsDotTarget(*this, inDestination, kCopyFileContext))
        return false;
    QFileInfo target(inDestination);
    QDir folder = target.absoluteDir();
    QString name = target.fileName();
    if (!confirmFileTarget(name, target, folder, ioAux, inContext, ioExtra))
        return false;
    outResultPath = folder.absoluteFilePath(name);
    if (refuseSameItem(inSource, outResultPath, QStringLiteral("Can't copy a file onto itself: "),
                       kCopyFileContext)
        || RefusedAsHolderOfSource(*this, inSource, outResultPath, kCopyFileContext))
        return false;
    return placeCopy(Item::kFile, inSource, folder, name, outResultPath, ioAux, inContext);
}

bool FileHandler::copyFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                             QString& ioAux, void* inContext)
{
    return copyFolder(inSource, inDestination, outResultPath, ioAux, inContext, FolderCopy::kWholeFolder);
}

bool FileHandler::copyFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                             QString& ioAux, void* inContext, FolderCopy inMode)
{
    applyDefaultContext(inContext);
    if (!QDir(inSource).exists() || RefusedAsDotTarget(*this, inDestination, kCopyFolderContext))
        return false;
    QDir parent(inDestination);
    QString name = parent.dirName();
    if (!parent.cdUp()) {
        logError(QStringLiteral("Can't make cdUp: ") + QDir(inDestination).absolutePath(),
                 kCopyFolderContext);
        return false;
    }
    if (!confirmFolderTarget(name, parent, inDestination, ioAux, inContext))
        return false;
    outResultPath = parent.absoluteFilePath(name);
    if (refuseSameItem(inSource, outResultPath, QStringLiteral("Can't copy a folder onto itself: "),
                       kCopyFolderContext)
        || refuseIntoItself(inSource, outResultPath, QStringLiteral("copy"), kCopyFolderContext)
        || RefusedAsHolderOfSource(*this, inSource, outResultPath, kCopyFolderContext))
        return false;

    const Item item = inMode == FolderCopy::kEntryByEntry ? Item::kFolderEntries : Item::kFolder;
    if (!placeCopy(item, inSource, parent, name, outResultPath, ioAux, inContext))
        return false;
    CopyDateTimeInfo(*this, QFileInfo(inSource).absoluteFilePath(), outResultPath);
    return true;
}

bool FileHandler::rename(const QString& inSource, const QString& inDestination, QString& outResultPath,
                         QString& ioAux, int inFlag, void* inContext, bool inCopyAcrossVolumes,
                         QString* ioExtra)
{
    applyDefaultContext(inContext);
    if (refuseRelativePaths(inSource, inDestination, kRenameContext))
        return false;
    // "link/" would name the folder the link leads to: the link itself moves.
    const QString link = linkNamedBy(inSource);
    if (!link.isEmpty() && link != inSource)
        return rename(link, inDestination, outResultPath, ioAux, inFlag, inContext, inCopyAcrossVolumes,
                      ioExtra);
    // It may be one that a killed move of it set aside: one not yet checked against its copy comes back
    // whole, and is moved; the removal of a checked one is finished now, and what that move left at its
    // target is settled (what it replaced there comes back where that name is free).
    if (!isPresent(inSource)
        && !(ClearLeftovers(*this, SystemText(CleanAbsolute(inSource)), kRenameContext)
             && isPresent(inSource))) {
        ClearLeftovers(*this, SystemText(CleanAbsolute(inDestination)), kRenameContext);
        logError(QStringLiteral("File does not exist: ") + inSource, kRenameContext);
        return false;
    }
    repairPermissions(inSource, Access::kReadWrite, kPermissionsMessage, kRenameContext);
    tSourceKept = false;
    const QFileInfo source(inSource);
    const bool renamed = isFolder(source) ? renameFolder(inSource, inDestination, outResultPath, ioAux,
                                                         inContext, inCopyAcrossVolumes, ioExtra)
                                          : renameFile(inSource, inDestination, outResultPath, ioAux,
                                                       inContext, inCopyAcrossVolumes, ioExtra);
    if (!renamed)
        return false;
    if (std::exchange(tSourceKept, false))
        return true;
    // A source still there after a rename onto itself is the item itself, not a leftover.
    if (StandsApartFrom(inSource, outResultPath)) {
        logError(QStringLiteral("File still exists after successful renaming: ") + inSource, kRenameContext);
        return remove(inSource, true);
    }
    return true;
}

bool FileHandler::rename(const QString& inSource, const QString& inDestination, int inFlag, void* inContext,
                         bool inCopyAcrossVolumes, QString* ioExtra)
{
    QString resultPath;
    QString aux;
    return rename(inSource, inDestination, resultPath, aux, inFlag, inContext, inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameFile(const QString& inSource, const QString& inDestination, QString& outResultPath,
                             QString& ioAux, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    applyDefaultContext(inContext);
    const bool sameVolume =
        isOnSameVolume(QFileInfo(inSource).absolutePath(), QFileInfo(inDestination).absolutePath())
        && OnOneMount(inSource, inDestination);
    return renameItem(Item::kFile, sameVolume, inSource, inDestination, outResultPath, ioAux, inContext,
                      inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                               QString& ioAux, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    applyDefaultContext(inContext);
    const bool sameVolume = isOnSameVolume(inSource, QFileInfo(inDestination).absolutePath())
                            && OnOneMount(inSource, inDestination);
    return renameItem(Item::kFolder, sameVolume, inSource, inDestination, outResultPath, ioAux, inContext,
                      inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameItem(Item inItem, bool inSameVolume, const QString& inSource,
                             const QString& inDestination, QString& outResultPath, QString& ioAux,
                             void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kRenameFileContext : kRenameFolderContext;
    if (!isFile
        && refuseIntoItself(inSource, QFileInfo(inDestination).absoluteFilePath(), QStringLiteral("move"),
                            context))
        return false;
    // Between file systems a move is a copy, with or without copyAcrossVolumes: the copy grows under a
    // hidden name and takes the target's place only when whole, and the source goes last. (A target
    // folder that is not there lies on no volume: the moves below fail and retry as they would.)
    if (!inSameVolume && (inCopyAcrossVolumes || QFileInfo(inDestination).absoluteDir().exists()))
        return moveByCopying(inItem, inSource, inDestination, outResultPath, ioAux, inContext, ioExtra);

    QFileInfo target(inDestination);
    QDir folder = target.absoluteDir();
    // The full destination; as an absolute path it stays whole when the folder is put before it.
    QString name = target.absoluteFilePath();
    if (!confirmFileTarget(name, target, folder, ioAux, inContext, ioExtra))
        return false;
    const bool posixRename = isFile && inSameVolume;
    // A move through AppleFiles takes the name AppleFiles stores.
    outResultPath = CleanAbsolute(folder.filePath(name));
    if (!posixRename)
        outResultPath = StoredPath(outResultPath);
    if (outResultPath == CleanAbsolute(inSource))
        return true;
    if (IsOtherSpelling(inSource, outResultPath))
        return renameSpelling(inSource, outResultPath, inContext, inCopyAcrossVolumes, ioExtra, context);
    if (RefusedAsOtherSpelling(*this, inSource, outResultPath, context))
        return false;
    if (refuseSameItem(inSource, outResultPath, QStringLiteral("Can't rename an item onto itself: "),
                       context))
        return false;

    const QFileInfo old(outResultPath);
    const bool replacesFile = isPresent(old) && !isFolder(old);
    // rename(2) puts a file over a file in one step; anything else waits aside.
    const bool atOnce = posixRename && !isFolder(old);
    QString aside;
    if (!atOnce && !setAside(outResultPath, aside) && !isCompanionName(old.fileName())) {
        logError((isFile ? QStringLiteral("Can't rename file, a file with the same name existed: ")
                         : kSameNameExisted)
                     + old.absoluteFilePath(),
                 context);
        return false;
    }
    // A rename's new name is on the disk before what stood there goes (AppleFiles::move syncs its own).
    const bool moved =
        renameWithRetries(inItem, posixRename, inSource, outResultPath)
        && (!posixRename || SyncedPlacement(*this, outResultPath, inSource, context, atOnce && replacesFile));
    settleAside(aside, outResultPath, moved, context);
    if (!moved) {
        logError((isFile ? QStringLiteral("Can't create destination file: ")
                         : QStringLiteral("Can't create destination folder: "))
                     + name,
                 context);
        return false;
    }
    renameCompanion(inSource, outResultPath, replacesFile, inContext, inCopyAcrossVolumes, ioExtra);
    return true;
}

bool FileHandler::renameWithRetries(Item inItem, bool inPosixRename, const QString& inSource,
                                    const QString& inTarget)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kRenameFileContext : kRenameFolderContext;
    const QFileInfo target(inTarget);
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        beginChange(inSource);
        bool moved;
        if (inPosixRename) {
            moved = renameSameVolume(inSource, inTarget);
        } else {
            QString error;
            QStringList leftBehind;
            moved = AppleFiles::move(inSource, target.absolutePath(), target.fileName(), error, &leftBehind);
            for (const QString& line : leftBehind)
                logError(line, context);
            if (!moved)
                logError(QStringLiteral("Error in AppleFiles::move: ") + error, context);
        }
        endChange(inSource);
        if (moved)
            return true;
        if (refusalCannotPass(inSource, inTarget, context))
            return false;
        logError(isFile ? QStringLiteral(
                              "Failed to rename file. Will try again after an interval. ( Attempt number "
                              "%1) : \"%2\".")
                              .arg(attempt)
                              .arg(inSource)
                        : QStringLiteral(
                              "Failed to rename folder. Will try again after an interval. ( Attempt number "
                              "%1) : %2.")
                              .arg(attempt)
                              .arg(inSource),
                 context);
        pause(kRenamePauseMs);
    }
    return false;
}

bool FileHandler::renameSpelling(const QString& inSource, const QString& inTarget, void* inContext,
                                 bool inCopyAcrossVolumes, QString* ioExtra, const QString& inLogContext)
{
    beginChange(inSource);
    const bool renamed = RenameReplacing(inSource, inTarget);
    const int error = errno;
    endChange(inSource);
    if (!renamed) {
        logError(QStringLiteral("Can't rename %1 to %2: %3")
                     .arg(inSource, inTarget, QString::fromLocal8Bit(std::strerror(error))),
                 inLogContext);
        return false;
    }
    renameCompanion(inSource, inTarget, false, inContext, inCopyAcrossVolumes, ioExtra);
    return true;
}

bool FileHandler::refusalCannotPass(const QString& inSource, const QString& inTarget,
                                    const QString& inContext)
{
    const std::string source = SystemText(CleanAbsolute(inSource));
    const std::string folder = SystemText(QFileInfo(inTarget).absolutePath());
    for (const std::string& item : {source, folder}) {
        if (PMacFileSupport::IsOnReadOnlyFileSystem(item)) {
            logError(
                QStringLiteral("Can't rename %1 to %2: %3.")
                    .arg(inSource, inTarget, QString::fromStdString(PMacFileSupport::ReadOnlyText(item))),
                inContext);
            return true;
        }
    }
    // Only a folder that is there lies on a mount; one that is not yet may still come.
    if (!QFileInfo(inTarget).absoluteDir().exists() || PMacFileSupport::OnOneMount(source, folder))
        return false;
    logError(QStringLiteral("Can't rename %1 to %2: they lie on different mounts, which no rename crosses.")
                 .arg(inSource, inTarget),
             inContext);
    return true;
}

// Between volumes: a copy, then the removal of the source. A source this user may not remove fails the
// move before anything is copied. A copy that failed put nothing under the final name, so nothing is
// removed there: whatever stands there was there before. What the copy replaced waits aside until the
// source is gone, and comes back when the source stays. The source goes from a hidden name, so that a
// kill never leaves a part of it under its own name, which the move run again would put over the copy.
bool FileHandler::moveByCopying(Item inItem, const QString& inSource, const QString& inDestination,
                                QString& outResultPath, QString& ioAux, void* inContext, QString* ioExtra)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kRenameFileContext : kRenameFolderContext;
    const std::string source = SystemText(CleanAbsolute(inSource));
    if (!SourceMayGo(*this, source, context))
        return false;
    QString freshExtra;
    QString aside;
    tKeepAside = &aside;
    const PMacFolderWalk::SourceStamps stamps(source);
    tCopyFailure.clear();
    const bool copied =
        copy(inSource, inDestination, outResultPath, ioAux, inContext, isFile ? ioExtra : &freshExtra);
    tKeepAside = nullptr;  // still set when the copy stopped before its placement
    if (!copied) {
        const QString reason = std::exchange(tCopyFailure, QString());
        logError(
            (isFile ? QStringLiteral("Failed to copy file: ") : QStringLiteral("Failed to copy folder: "))
                + inSource + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
            context);
        return false;
    }
    PMacHiddenParts::PartLock sourceLock;
    std::string sourceAside;
    if (!SetSourceAside(*this, source, outResultPath, stamps, sourceLock, sourceAside, context)) {
        remove(outResultPath, true);
        settleAside(aside, outResultPath, false, context);
        return false;
    }
    const bool removed = isFile ? removeMovedFile(inSource, sourceAside, context)
                                : removeMovedFolder(inSource, sourceAside, context);
    tSourceKept = removed && isPresent(inSource);
    if (!removed) {
        logError(
            (isFile ? QStringLiteral("Failed to remove file: ") : QStringLiteral("Failed to rename folder: "))
                + inSource,
            context);
        remove(outResultPath, true);
    }
    settleAside(aside, outResultPath, removed, context);
    return removed;
}

bool FileHandler::removeMovedFolder(const QString& inFolder, const std::string& inAside,
                                    const QString& inContext)
{
    const QString parent = QFileInfo(inFolder).absolutePath();
    const std::string folder = SystemText(CleanAbsolute(inFolder));
    std::vector<std::string> remained;
    beginChange(parent);
    const size_t removed = PMacMovedSource::RemoveFolder(folder, inAside, remained);
    endChange(parent);
    for (const std::string& item : remained)
        logError(QString::fromStdString(PMacFileLeftBehind::RemainedLine(item)), inContext);
    // A read-only file system keeps what the copy holds: the move stands.
    return removed > 0 || remained.empty() || PMacFileSupport::IsOnReadOnlyFileSystem(folder);
}

bool FileHandler::removeMovedFile(const QString& inFile, const std::string& inAside, const QString& inContext)
{
    const std::string file = SystemText(CleanAbsolute(inFile));
    if (inAside == file && PMacFileSupport::IsOnReadOnlyFileSystem(file)) {
        logError(QString::fromStdString(PMacFileLeftBehind::RemainedLine(file)), inContext);
        return true;
    }
    std::string remained;
    if (!PMacMovedSource::RemoveFile(file, inAside, remained)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        logError(QStringLiteral("Can't remove %1: %2").arg(QFile::decodeName(remained.c_str()), reason),
                 inContext);
        return false;
    }
    // Its companion went along with its copy.
    removeCompanion(inFile);
    return true;
}

void FileHandler::renameCompanion(const QString& inSource, const QString& inResultPath, bool inReplacedFile,
                                  void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    const QString companion = existingCompanionOf(inSource);
    if (!companion.isEmpty())
        rename(companion, companionPathFor(inResultPath), 1, inContext, inCopyAcrossVolumes, ioExtra);
    else if (inReplacedFile)
        removeCompanion(inResultPath);
}

// A file put over a file replaces it in one step, so that the old one stays until the new one is
// there; a folder at the destination is never replaced.
bool FileHandler::renameSameVolume(const QString& inSource, const QString& inDestination)
{
    if (isFolder(QFileInfo(inDestination)))
        return false;
    return std::rename(QDir::toNativeSeparators(inSource).toUtf8().constData(),
                       QDir::toNativeSeparators(inDestination).toUtf8().constData())
           == 0;
}

bool FileHandler::isOnSameVolume(const QString& inPath1, const QString& inPath2)
{
    BasicFrameworkSafeInitializer framework;
    try {
        return GFileSystem::IsOnSameVolume(QStringToGPathName(inPath1, false),
                                           QStringToGPathName(inPath2, false));
    } catch (const GException& failure) {
        // An empty or relative path is the caller's error and passes; an item that cannot be reached
        // counts as lying elsewhere, and the move then reports its own failure.
        if (failure.GetID() == GErrorID::kInvalidPath)
            throw;
        return false;
    }
}

bool FileHandler::renameAddPrefix(const QString& inPath, const QString& inNewName, void* inContext)
{
    applyDefaultContext(inContext);
    const QFileInfo info(inPath);
    if (!info.exists()) {
        logError(QStringLiteral("File or folder does not exist: ") + inPath, kAddPrefixContext);
        return false;
    }
    if (!IsNameInFolder(inNewName)) {
        logError(QStringLiteral("Not a name within the item's folder: ") + inNewName, kAddPrefixContext);
        return false;
    }
    repairPermissions(inPath, Access::kReadWriteLinksToo,
                      QStringLiteral("Failed to set permissions for the file or folder: "),
                      kAddPrefixContext);
    const QString target = info.absoluteDir().absoluteFilePath(inNewName);
    if (!isFolder(info)) {
        QString extra;
        if (!rename(inPath, target, 1, nullptr, false, &extra))
            return false;
    } else {
        QDir parent(inPath);
        if (!parent.exists())
            return false;
        const QString name = parent.dirName();
        if (!parent.cdUp()) {
            logError(QStringLiteral("Can't make cdUp: ") + QDir(inPath).absolutePath(), kAddPrefixContext);
            return false;
        }
        if (name == inNewName)
            return true;
        const QString existing = parent.absoluteFilePath(inNewName);
        bool renamed;
        if (IsOtherSpelling(parent.absoluteFilePath(name), existing)) {
            // The folder itself under its new spelling, in one plain rename.
            renamed = RenameReplacing(parent.absoluteFilePath(name), existing);
        } else if (RefusedAsOtherSpelling(*this, parent.absoluteFilePath(name), existing,
                                          kAddPrefixContext)) {
            return false;
        } else {
            QString aside;
            if (isPresent(existing)) {
                if (refuseSameItem(inPath, existing, QStringLiteral("Can't rename an item onto itself: "),
                                   kAddPrefixContext))
                    return false;
                logWarning(QStringLiteral("Destination directory already exists: ") + existing,
                           kAddPrefixContext);
                setAside(existing, aside);  // when it stays, the rename below refuses
            }
            renamed = parent.rename(name, inNewName);
            settleAside(aside, existing, renamed, kAddPrefixContext);
        }
        if (!renamed) {
            logError(QStringLiteral("Can't create destination dir: ") + inNewName, kAddPrefixContext);
            return false;
        }
    }
    if (StandsApartFrom(inPath, target)) {
        logError(QStringLiteral("File still exists after successful renaming: ") + inPath, kAddPrefixContext);
        remove(inPath, true);
    }
    return true;
}

bool FileHandler::renameAddPrefixByCopy(const QString& inPath, const QString& inNewName, void* inContext)
{
    applyDefaultContext(inContext);
    if (!QFileInfo::exists(inPath)) {
        logError(QStringLiteral("File or folder does not exist: ") + inPath, kAddPrefixContext);
        return false;
    }
    repairPermissions(inPath, Access::kReadWriteLinksToo,
                      QStringLiteral("Failed to set permissions for the file or folder: "),
                      kAddPrefixContext);
    QString extra;
    return copy(inPath, inNewName, inContext, &extra);
}

}  // namespace Velmora
