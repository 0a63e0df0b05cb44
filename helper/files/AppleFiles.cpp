#include "helper/files/AppleFiles.h"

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
#include "foundation/core/PMacMovedSource.h"
#include "foundation/services/GBasicFramework.h"
#include "foundation/services/GFileSystem.h"
#include "helper/text/TextTidying.h"
#include "network/support/QtConversions.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace Velmora {

namespace {

QMutex& StartMutex()
{
    static QMutex sMutex;
    return sMutex;
}

}  // namespace

BasicFrameworkSafeInitializer::BasicFrameworkSafeInitializer()
{
    QMutexLocker lock(&StartMutex());
    mStarted = BasicFrameworkInit();
}

BasicFrameworkSafeInitializer::~BasicFrameworkSafeInitializer()
{
    QMutexLocker lock(&StartMutex());
    if (mStarted)
        BasicFrameworkExit();
}

}  // namespace Velmora

namespace {

const QString kUnknownSystemError = QStringLiteral("unknown system error");

// Keeps a ManageableThread from being terminated between the steps of one operation.
class TerminationGuard {
public:
    TerminationGuard() : mDisabled(qobject_cast<ManageableThread*>(QThread::currentThread()) != nullptr)
    {
        if (mDisabled)
            ManageableThread::setTerminationEnabled(false);
    }
    ~TerminationGuard()
    {
        if (mDisabled)
            ManageableThread::setTerminationEnabled(true);
    }
    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;

private:
    bool mDisabled;
};

GPathName SystemPath(const QString& inText)
{
    GPathName path;
    path.SetSystemPath(QStringToGString(inText, false));
    return path;
}

// Hands on the lines of what the operation left behind, when the caller takes them.
class LeftBehindLines {
public:
    explicit LeftBehindLines(QStringList* outLines)
        : mLines(outLines), mListener(outLines ? std::make_unique<PMacFileLeftBehind>() : nullptr)
    {}
    ~LeftBehindLines()
    {
        if (mListener)
            for (const std::string& line : mListener->GetLines())
                *mLines << QString::fromStdString(line);
    }
    LeftBehindLines(const LeftBehindLines&) = delete;
    LeftBehindLines& operator=(const LeftBehindLines&) = delete;

private:
    QStringList* mLines;
    std::unique_ptr<PMacFileLeftBehind> mListener;
};

// Runs one operation with the library started; every failure becomes false and a text.
bool RunReporting(QString& outError, QStringList* outLeftBehind, const std::function<bool()>& inOperation)
{
    Velmora::BasicFrameworkSafeInitializer framework;
    if (!framework.IsStarted()) {
        outError = QStringLiteral("internal initialization error");
        return false;
    }
    TerminationGuard termination;
    LeftBehindLines leftBehind(outLeftBehind);
    try {
        return inOperation();
    } catch (const GException& failure) {
        outError = GStringToQString(failure.GetFullMessageString());
    } catch (...) {
        outError = QStringLiteral("unknown error");
    }
    return false;
}

bool CopiesAsFile(const GPathName& inSource)
{
    return GFileSystem::IsFile(inSource) || GFileSystem::IsAlias(inSource);
}

bool Present(const std::string& inPath)
{
    struct stat status;
    return ::lstat(inPath.c_str(), &status) == 0;
}

// Both paths lead to one item (links followed): a copy onto it would first clear what it copies.
bool DestinationIsSource(const GPathName& inSource, const GPathName& inDestination)
{
    struct stat source;
    struct stat destination;
    return ::stat(PMacFileSystemImp::ToSystemText(inSource).c_str(), &source) == 0
           && ::stat(PMacFileSystemImp::ToSystemText(inDestination).c_str(), &destination) == 0
           && source.st_dev == destination.st_dev && source.st_ino == destination.st_ino;
}

void RemoveQuietly(const GPathName& inPath)
{
    std::vector<std::string> remained;
    PMacFolderWalk::RemoveTree(PMacFileSystemImp::ToSystemText(inPath), false, remained);
}

// A folder copied or moved into itself would have to hold itself: refused before anything is made.
void RefuseIntoItself(const char* inVerb, const GPathName& inSource, const std::string& inDestination)
{
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    if (PMacFileSupport::IsInsideFolder(inDestination, source))
        PMacFileSupport::ThrowText(
            GErrorID::kBadMove, std::string("Cannot ") + inVerb + " " + PMacFileSupport::EscapedText(source)
                                    + " into itself: " + PMacFileSupport::EscapedText(inDestination)
                                    + " lies inside it.");
}

// A copy put over a folder that holds its source would remove the source with that folder.
void RefuseReplacingAHolderOfTheSource(const GPathName& inSource, const std::string& inDestination)
{
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    if (PMacFileSupport::IsInsideFolder(source, inDestination))
        PMacFileSupport::ThrowText(
            GErrorID::kBadMove, "Cannot replace " + PMacFileSupport::EscapedText(inDestination)
                                    + ": it holds the source " + PMacFileSupport::EscapedText(source) + ".");
}

// The name of an item in the destination folder: one path element, never the folder or its parent.
void RefuseNameOutsideFolder(const QString& inName)
{
    if (inName.isEmpty() || inName == QLatin1String(".") || inName == QLatin1String("..")
        || inName.contains(QLatin1Char('/')))
        PMacFileSupport::ThrowText(GErrorID::kBadName,
                                   "Cannot copy to the name \"" + inName.toStdString()
                                       + "\": a name is one item in the destination folder.");
}

// A file's copy with its dates and permissions (as the purpose keeps them) grows under a hidden name beside
// the destination and takes its name in one rename once whole (over a file that stands there with inReplace):
// a copy that fails never replaces what stood there. Permissions and dates that the destination's file system
// refuses are told to the listener, and the copy stands.
void CopyFileWithAttributes(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
                            PMacItemCopy::Purpose inPurpose)
{
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    const std::string destination = PMacFileSystemImp::ToSystemText(inDestination);
    PMacHiddenParts::ClearLeftoversOf(destination);
    struct stat there;
    const bool exists = ::lstat(destination.c_str(), &there) == 0;
    // A folder is never replaced by a file.
    // Named as the copy would be: a hidden name it grows under for a caller is gone by the time anyone reads.
    const GPathName shown = PMacFileSystemImp::FromSystemText(PMacHiddenParts::ShownPath(destination));
    if (exists && (!inReplace || S_ISDIR(there.st_mode))) {
        GExceptionContextGuard context(shown);
        throw GSimpleException(GErrorID::kDuplicate);
    }
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0)
        PMacFileSystemImp::ThrowSystemError(errno);
    PMacFileSystemImp::EnsureParentFolder(inDestination);
    const std::string hidden = PMacHiddenParts::SiblingFor(destination, "copying");
    const PMacHiddenParts::NamedAsTarget named(hidden, destination);
    PMacHiddenParts::PartLock lock;
    PMacItemCopy::CopyRegularFile(source, status, hidden, inPurpose, &lock);
    // A file that came meanwhile is replaced as one that stood there would be.
    GExceptionContextGuard context(shown);
    PMacItemCopy::PlaceFileCopy(hidden, destination, inReplace);
}

// What a copy of a folder keeps: a copy follows the links in it (and leaves out what they lead to when
// it is a pipe, socket or device); a move keeps the tree as it stands (see CopyFolderTreeAsMoved).
enum class FolderCopy { kFollowingLinks, kAsMoved };

// The copy grows under a hidden name beside the destination and takes the destination's name only once
// whole. With inReplace a folder replaces a folder that stands there (whose items go with it) and a
// file a file; without it nothing at the destination is replaced.
void CopyItem(const GPathName& inSource, const GPathName& inDestination, bool inReplace,
              FolderCopy inFolderCopy)
{
    // Nothing to copy must not end as an empty folder that looks like a copy.
    if (!Present(PMacFileSystemImp::ToSystemText(inSource)))
        PMacFileSystemImp::ThrowSystemError(ENOENT);
    if (DestinationIsSource(inSource, inDestination))
        throw GSimpleException(GErrorID::kSameFile);
    RefuseReplacingAHolderOfTheSource(inSource, PMacFileSystemImp::ToSystemText(inDestination));
    // The dates of a link are those of what it leads to, which the copy leads to as well; a link
    // that leads nowhere has none.
    if (GFileSystem::IsAlias(inSource)) {
        GFileSystem::CopyFileToPath(inSource, inDestination, inReplace, false);
        return;
    }
    if (CopiesAsFile(inSource)) {
        CopyFileWithAttributes(inSource, inDestination, inReplace,
                               inFolderCopy == FolderCopy::kAsMoved
                                   ? PMacItemCopy::Purpose::kMove
                                   : PMacItemCopy::Purpose::kCopyWithPermissions);
        return;
    }
    const std::string destination = PMacFileSystemImp::ToSystemText(inDestination);
    RefuseIntoItself("copy", inSource, destination);
    PMacHiddenParts::ClearLeftoversOf(destination);
    if (Present(destination) && (!inReplace || !GFileSystem::FolderExists(inDestination)))
        throw GSimpleException(GErrorID::kDuplicate);
    PMacFileSystemImp::EnsureParentFolder(inDestination);
    // The new folder gets its own permissions, access lists and date too, as the folders in it do.
    PMacDisplacedItem::MakeInPlace(destination, "copying", inReplace,
                                   [&](const std::string& inHidden, PMacHiddenParts::PartLock& ioLock) {
                                       const GPathName hidden = PMacFileSystemImp::FromSystemText(inHidden);
                                       if (inFolderCopy == FolderCopy::kAsMoved)
                                           PMacFolderWalk::CopyFolderTreeAsMoved(inSource, hidden, &ioLock);
                                       else
                                           PMacFolderWalk::CopyFolderWithAttributes(inSource, hidden, ioLock);
                                   });
}

// The source of a folder moved by copying goes from its hidden part inAside, except what the copy left
// out, which comes back under its name. When nothing of it could go, it comes back whole, its copy goes
// again and the move fails: the item stays in one place. Otherwise, and where its read-only file system
// keeps it all, what remained is told, or fails the move where nobody listens (the copy stays then).
void RemoveMovedFolder(const GPathName& inFolder, const std::string& inAside, const GPathName& inCopy)
{
    const std::string folder = PMacFileSystemImp::ToSystemText(inFolder);
    std::vector<std::string> remained;
    const size_t removed = PMacMovedSource::RemoveFolder(folder, inAside, remained);
    const std::vector<std::string> stuck = PMacMovedSource::Stuck(remained);
    if (!stuck.empty() && removed == 0 && !PMacFileSupport::IsOnReadOnlyFileSystem(folder)) {
        RemoveQuietly(inCopy);
        PMacFileSupport::ThrowText(GErrorID::kPlatformFileError,
                                   PMacFileLeftBehind::RemainedLine(stuck.front()));
    }
    PMacFileLeftBehind::TellRemained(stuck);
}

// The source of a file moved by copying goes from its hidden part inAside. One that cannot be deleted
// comes back and loses its copy again, so the item stays only where it was; one that its read-only file
// system keeps remains beside its copy and is told, as what remains of a moved folder is.
void RemoveMovedFile(const GPathName& inFile, const std::string& inAside, const GPathName& inCopy)
{
    const std::string file = PMacFileSystemImp::ToSystemText(inFile);
    std::string remained;
    if (inAside == file && PMacFileSupport::IsOnReadOnlyFileSystem(file)) {
        PMacFileLeftBehind::TellRemained({file});
    } else if (!PMacMovedSource::RemoveFile(file, inAside, remained)) {
        const int error = errno;
        RemoveQuietly(inCopy);
        PMacFileSystemImp::ThrowSystemError(error);
    }
}

// A rename cannot cross file systems, nor two mounts of one: copy, then delete the source. Like a move
// within one file system it never replaces what stands at the destination: the copy could not be taken
// back without losing that. A source this user may not remove fails the move before anything is copied.
// The copy takes the destination's name only once whole, and the source goes only once the copy there
// holds what was copied and none of its files was saved meanwhile, checked once it took a hidden name (a
// copy that does not goes again, and the source comes back); it goes from that name (PMacMovedSource), so
// that a kill never leaves a part of it under its own.
void MoveByCopying(const GPathName& inSource, const GPathName& inDestination)
{
    if (Present(PMacFileSystemImp::ToSystemText(inDestination)))
        PMacFileSystemImp::ThrowSystemError(EEXIST);
    const bool asFile = CopiesAsFile(inSource);
    const std::string source = PMacFileSystemImp::ToSystemText(inSource);
    PMacHiddenParts::ClearLeftoversOf(source);
    PMacMovedSource::CheckRemovable(source);
    const PMacFolderWalk::SourceStamps stamps(source);
    CopyItem(inSource, inDestination, false, FolderCopy::kAsMoved);
    PMacHiddenParts::PartLock asideLock;
    std::string aside;
    try {
        aside = PMacMovedSource::SetAsideChecked(source, PMacFileSystemImp::ToSystemText(inDestination),
                                                 stamps, asideLock);
    } catch (const GException&) {
        RemoveQuietly(inDestination);
        throw;
    }
    if (asFile)
        RemoveMovedFile(inSource, aside, inDestination);
    else
        RemoveMovedFolder(inSource, aside, inDestination);
}

}  // namespace

namespace AppleFiles {

// Linux keeps file names as given, so unlike the Mac file system no Unicode normal form is imposed:
// another form would be a different name to every other program.
QString storedName(const QString& inName)
{
    return ReplaceUnsafeFileNameCharacters(inName);
}

bool copyFile(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
              QString& outError, QStringList* outLeftBehind)
{
    const QString name = storedName(inName);
    return RunReporting(outError, outLeftBehind, [&] {
        RefuseNameOutsideFolder(name);
        const GPathName source = SystemPath(inSource);
        CopyItem(source, GPathName(SystemPath(inDestinationFolder), SystemPath(name)), true,
                 FolderCopy::kFollowingLinks);
        return true;
    });
}

bool copyForMove(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
                 QString& outError, QStringList* outLeftBehind)
{
    const QString name = storedName(inName);
    return RunReporting(outError, outLeftBehind, [&] {
        RefuseNameOutsideFolder(name);
        const GPathName source = SystemPath(inSource);
        CopyItem(source, GPathName(SystemPath(inDestinationFolder), SystemPath(name)), true,
                 FolderCopy::kAsMoved);
        return true;
    });
}

bool move(const QString& inSource, const QString& inDestinationFolder, const QString& inName,
          QString& outError, QStringList* outLeftBehind)
{
    const QString name = storedName(inName);
    return RunReporting(outError, outLeftBehind, [&] {
        const GPathName source = SystemPath(inSource);
        const GPathName folder = SystemPath(inDestinationFolder);
        const GPathName destination(folder, SystemPath(name));
        // A source that is gone may be one whose removal a killed move of it began: that is finished now.
        if (!Present(PMacFileSystemImp::ToSystemText(source)))
            PMacHiddenParts::ClearLeftoversOf(PMacFileSystemImp::ToSystemText(source));
        if (!GFileSystem::IsFile(source))
            RefuseIntoItself("move", source, PMacFileSystemImp::ToSystemText(destination));
        const bool isFile = GFileSystem::IsFile(source);
        errno = 0;
        const bool moved =
            isFile ? PMacFileSystemImp::CocoaMoveFile(source, destination) == PMacFileSystemImp::kNoErr
                   : PMacFileSystemImp::CocoaMoveFolder(source, destination);
        const int error = errno;
        if (moved) {
            PMacItemCopy::SyncMoved(PMacFileSystemImp::ToSystemText(source),
                                    PMacFileSystemImp::ToSystemText(destination));
            return true;
        }
        // A move never replaces: what stands at the target is why it failed.
        const std::string from = PMacFileSystemImp::ToSystemText(source);
        const std::string target = PMacFileSystemImp::ToSystemText(destination);
        if (Present(target))
            PMacFileSupport::ThrowText(GErrorID::kDuplicate,
                                       "Cannot move " + PMacFileSupport::EscapedText(from) + ": "
                                           + PMacFileSupport::EscapedText(target)
                                           + " is there already, and a move never replaces it.");
        // Another file system, or another mount of this one (EXDEV whatever the devices say).
        if (error == EXDEV
            || PMacFileSupport::CrossesFileSystems(from, PMacFileSystemImp::ToSystemText(folder))) {
            MoveByCopying(source, destination);
            return true;
        }
        if (error == EROFS)
            PMacFileSupport::ThrowText(GErrorID::kWriteNotPermitted,
                                       "Cannot move " + PMacFileSupport::EscapedText(from) + ": "
                                           + PMacFileSupport::ReadOnlyText(from) + ".");
        outError = kUnknownSystemError;
        return false;
    });
}

}  // namespace AppleFiles
