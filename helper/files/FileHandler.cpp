#include "helper/files/FileHandler.h"

#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacFolderWalk.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "helper/files/FileHandlerRules.h"
#include "helper/files/FolderWalk.h"
#include "network/support/ILogInterface.h"

#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace Velmora {

using namespace FileRules;

namespace {

constexpr int kRemoveAttempts = 20;
constexpr unsigned long kRemovePauseMs = 500;

const QString kRemoveContext = QStringLiteral("FileHandler::remove");
const QString kRemoveFileContext = QStringLiteral("FileHandler::removeFile");
const QString kRemoveFolderContext = QStringLiteral("FileHandler::removeFolder");
const QString kCleanupContext = QStringLiteral("FileHandler::cleanupFolder");

// How many items the removals on this thread took away: a folder whose removal gets stuck keeps its
// name when none of its items went.
thread_local unsigned long tItemsRemoved = 0;

QString EscapedName(const FolderEntry& inEntry)
{
    return QString::fromStdString(PMacFileSupport::EscapedText(inEntry.name().toStdString()));
}

// A folder (no link to one) among the names of the open folder, by the kind the listing gave.
bool IsFolderEntry(int inFolder, const FolderWalk::Name& inName)
{
    if (inName.type != DT_UNKNOWN)
        return inName.type == DT_DIR;
    struct stat status;
    return ::fstatat(inFolder, inName.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(status.st_mode);
}

}  // namespace

FileHandler* FileHandler::instance()
{
    static FileHandler sHandler;
    return &sHandler;
}

FileHandler::FileHandler() : mSleeper([](unsigned long inMilliseconds) { QThread::msleep(inMilliseconds); })
{}

FileHandler::~FileHandler() = default;

void FileHandler::setSleeper(Sleeper inSleeper)
{
    mSleeper = std::move(inSleeper);
}

void FileHandler::pause(unsigned long inMilliseconds)
{
    mSleeper(inMilliseconds);
}

void FileHandler::setDefaultContext(void* inContext)
{
    mDefaultContext = inContext;
}

void FileHandler::applyDefaultContext(void*& ioContext)
{
    if (!ioContext)
        ioContext = mDefaultContext;
}

bool FileHandler::confirmFileTarget(QString&, QFileInfo&, QDir&, QString&, void*, QString*)
{
    return true;
}

bool FileHandler::confirmFolderTarget(QString&, QDir&, const QString&, QString&, void*)
{
    return true;
}

void FileHandler::beginChange(const QString&) {}

void FileHandler::endChange(const QString&) {}

QString FileHandler::mapPath(const QString& inPath)
{
    return inPath;
}

void FileHandler::logError(const QString& inMessage, const QString& inContext)
{
    ILogInterface::BroadcastError(inMessage, inContext);
}

void FileHandler::logWarning(const QString& inMessage, const QString& inContext)
{
    ILogInterface::BroadcastWarning(inMessage, inContext);
}

void FileHandler::logDetail(const QString& inMessage, const QString& inContext)
{
    ILogInterface::BroadcastDetail(inMessage, inContext);
}

void FileHandler::repairPermissions(const QString& inPath, Access inAccess, const QString& inMessage,
                                    const QString& inContext)
{
    const QFileInfo info(inPath);
    if (info.isSymLink() && inAccess != Access::kReadWriteLinksToo)
        return;
    QFileDevice::Permissions wanted = QFileDevice::ReadUser;
    if (inAccess != Access::kRead)
        wanted |= QFileDevice::WriteUser;
    // Without search permission nothing inside a folder can be reached, nor removed.
    if (inAccess != Access::kRead && isFolder(info))
        wanted |= QFileDevice::ExeUser;
    const QFileDevice::Permissions permissions = info.permissions();
    // A read-only file system takes no change of a mode, and its items need none to be read or moved away.
    if ((permissions & wanted) == wanted
        || PMacFileSupport::IsOnReadOnlyFileSystem(QFile::encodeName(info.absoluteFilePath()).toStdString()))
        return;
    QFile file(inPath);
    if (!file.setPermissions(permissions | wanted))
        logError(inMessage + inPath + QStringLiteral(". ") + file.errorString(), inContext);
}

bool FileHandler::remove(const QString& inPath, bool)
{
    const QString link = linkNamedBy(inPath);
    if (!link.isEmpty())
        return removeFile(link);
    const QFileInfo info(inPath);
    if (!isPresent(info)) {
        // It may be one whose removal was killed: what stayed of it, hidden, goes now.
        PMacHiddenParts::ClearLeftoversOf(QFile::encodeName(info.absoluteFilePath()).toStdString());
        logWarning(QStringLiteral("File does not exist: ") + inPath, kRemoveContext);
        return true;
    }
    repairPermissions(inPath, Access::kReadWrite, QStringLiteral("Failed to set permissions for the file: "),
                      kRemoveContext);
    return isFolder(info) ? removeFolder(inPath) : removeFile(inPath);
}

bool FileHandler::removeFile(const QString& inPath)
{
    bool gone = false;
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        QFile file(inPath);
        // Gone also when someone else removed it meanwhile.
        if (file.remove() || !isPresent(inPath)) {
            gone = true;
            ++tItemsRemoved;
            break;
        }
        pause(kRemovePauseMs);
        logError(QStringLiteral(
                     "Failed to delete file. Will try again after an interval. ( Attempt number %1) : %2. %3")
                     .arg(attempt)
                     .arg(inPath, file.errorString()),
                 kRemoveFileContext);
    }
    if (!gone)
        logError(QStringLiteral("Failed to remove file: ") + inPath, kRemoveFileContext);
    const QString companion = existingCompanionOf(inPath);
    if (!companion.isEmpty())
        remove(companion, true);
    return gone;
}

bool FileHandler::removeCompanion(const QString& inPath)
{
    const QString companion = existingCompanionOf(inPath);
    return !companion.isEmpty() && remove(companion, true);
}

bool FileHandler::removeFolder(const QString& inPath)
{
    const QString link = linkNamedBy(inPath);
    if (!link.isEmpty())
        return removeFile(link);
    QDir parent(inPath);
    if (!parent.exists())
        return true;
    const QString absolute = parent.absolutePath();
    const QString name = parent.dirName();
    // A folder that cannot be listed is no empty folder: nothing of it can go.
    std::vector<FolderWalk::Name> names;
    QString failure;
    if (!FolderWalk::listNames(QFile::encodeName(absolute), names, failure)) {
        logError(failure, kRemoveFolderContext);
        return false;
    }
    const bool empty = names.empty();
    names = {};
    if (!parent.cdUp()) {
        logError((empty ? QStringLiteral("Can't make cdUp from empty subfolder: ")
                        : QStringLiteral("Can't make cdUp: "))
                     + absolute,
                 kRemoveFolderContext);
        return false;
    }
    const QString parentPath = parent.absolutePath();
    if (empty) {
        beginChange(parentPath);
        const bool removed = parent.rmdir(name);
        if (removed)
            ++tItemsRemoved;
        else
            logError(QStringLiteral("Can't remove empty subfolder: ") + name, kRemoveFolderContext);
        endChange(parentPath);
        return removed;
    }

    // The folder leaves its visible name at once; its contents go afterwards under a hidden name, held
    // meanwhile: a killed removal's folder is finished by the next collection in its folder.
    const QString hidden = hiddenNameFor(name, parent);
    const QString hiddenPath = parent.absoluteFilePath(hidden);
    if (isPresent(hiddenPath)) {
        logDetail(QStringLiteral("Hidden dir already exists: ") + hiddenPath, kRemoveFolderContext);
        remove(hiddenPath, true);
    }
    PMacHiddenParts::PartLock held;
    held.HoldExisting(QFile::encodeName(absolute).toStdString());
    beginChange(parentPath);
    const bool renamed = parent.rename(name, hidden);
    endChange(parentPath);
    if (!renamed) {
        logError(QStringLiteral("Can't rename dir: ") + hidden, kRemoveFolderContext);
        return false;
    }

    const unsigned long removedBefore = tItemsRemoved;
    bool all = removeEntries(hiddenPath);
    beginChange(parentPath);
    if (all && !parent.rmdir(hidden)) {
        logError(QStringLiteral("Can't remove subfolder: ") + hidden, kRemoveFolderContext);
        all = false;
    }
    // When nothing could go, the folder is what it was and keeps its name; what remains of a folder
    // that went in part stays hidden.
    if (!all && tItemsRemoved == removedBefore && !RenameKeeping(hiddenPath, absolute))
        logError(
            QStringLiteral("Nothing of %1 could be removed; it stays hidden as %2").arg(absolute, hidden),
            kRemoveFolderContext);
    endChange(parentPath);
    return all;
}

bool FileHandler::removeEntries(const QString& inFolder)
{
    const QByteArray folder = QFile::encodeName(inFolder);
    std::vector<FolderWalk::Name> names;
    QString failure;
    if (!FolderWalk::listNames(folder, names, failure)) {
        logError(failure, kRemoveFolderContext);
        return false;
    }
    const QByteArray prefix = folder + '/';
    const PUNIXDescriptor opened(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool all = true;
    for (const bool folders : {false, true}) {
        for (const FolderWalk::Name& name : names) {
            if (IsFolderEntry(opened.Get(), name) != folders)
                continue;
            // A file goes at once where it can; otherwise remove() repairs, retries and says why.
            if (!folders && opened.Get() >= 0 && ::unlinkat(opened.Get(), name.name.c_str(), 0) == 0) {
                ++tItemsRemoved;
                continue;
            }
            const FolderEntry entry = FolderEntry::of(prefix + name.name.c_str());
            if (removeEntry(entry))
                continue;
            logError(folders ? QStringLiteral("Can't remove subfolder: ") + entry.shownPath()
                             : QStringLiteral("Can't remove file: ") + EscapedName(entry),
                     kRemoveFolderContext);
            all = false;
        }
    }
    return all;
}

bool FileHandler::cleanupFolder(const QString& inFolder)
{
    return cleanupFolder(inFolder, QRegExp());
}

bool FileHandler::cleanupFolder(const QString& inFolder, const QRegExp& inExpression)
{
    // A link put in the folder's place goes itself; what it leads to is not the folder's.
    const QString link = linkNamedBy(inFolder);
    if (!link.isEmpty()) {
        logWarning(QStringLiteral("Not a folder but a link; only the link is removed: ") + link,
                   kCleanupContext);
        return removeFile(link);
    }
    const QDir folder(inFolder);
    if (!folder.exists()) {
        logError(QStringLiteral("Can't find folder: ") + inFolder, kCleanupContext);
        return false;
    }
    std::vector<FolderEntry> entries;
    QString failure;
    if (!FolderWalk::list(QFile::encodeName(folder.absolutePath()), FolderWalk::Listing::kComplete, entries,
                          failure)) {
        logError(failure, kCleanupContext);
        return false;
    }
    bool all = true;
    for (const FolderEntry& entry : entries) {
        // A name that is no text is matched as Qt would read it.
        if (!inExpression.isEmpty() && !QFile::decodeName(entry.name()).contains(inExpression))
            continue;
        if (!removeEntry(entry)) {
            logError(QStringLiteral("File can not be removed: ") + entry.shownPath(), kCleanupContext);
            all = false;
        }
    }
    return all;
}

// An entry whose name is no text has no path to give to remove: it goes by its bytes, with all it holds.
bool FileHandler::removeEntry(const FolderEntry& inEntry)
{
    if (inEntry.hasTextPath())
        return remove(inEntry.path(), true);
    std::vector<std::string> remained;
    tItemsRemoved += PMacFolderWalk::RemoveTree(inEntry.bytes.toStdString(), false, remained);
    for (const std::string& item : remained)
        logError(
            QStringLiteral("Can't remove: ") + QString::fromStdString(PMacFileSupport::EscapedText(item)),
            kRemoveContext);
    return remained.empty();
}

QString FileHandler::uniqueName(const QString& inBase, const QDir& inFolder)
{
    QString candidate;
    do {
        candidate =
            inBase
            + QStringLiteral("_%1").arg(QRandomGenerator::global()->generate(), 5, 16, QLatin1Char('0'));
    } while (inFolder.exists(candidate));
    return candidate;
}

QString FileHandler::hiddenNameFor(const QString& inName, const QDir& inFolder)
{
    QString tail = inName;
    tail.remove(kHiddenPrefix);
    if (tail.size() > 5)
        tail = tail.right(5);
    // The random number and the check that tell the part as the handler's (PMacHiddenParts).
    QMutexLocker lock(&mRemovalMutex);
    QString candidate;
    do {
        candidate = QFile::decodeName(QByteArray::fromStdString(PMacHiddenParts::HandlerRemovalName(
            QFile::encodeName(tail).toStdString(), QRandomGenerator::global()->generate())));
    } while (inFolder.exists(candidate));
    return candidate;
}

QString FileHandler::uniqueNameLocked(const QString& inBase, const QDir& inFolder)
{
    QMutexLocker lock(&mRemovalMutex);
    return uniqueName(inBase, inFolder);
}

}  // namespace Velmora
