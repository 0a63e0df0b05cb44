#include "helper/files/FileHandler.h"

#include "helper/files/FileHandlerRules.h"
#include "helper/files/FolderWalk.h"
#include "network/support/ILogInterface.h"

#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

namespace Velmora {

using namespace FileRules;

namespace {

constexpr int kRemoveAttempts = 20;
constexpr unsigned long kRemovePauseMs = 500;

const QString kRemoveContext = QStringLiteral("FileHandler::remove");
const QString kRemoveFileContext = QStringLiteral("FileHandler::removeFile");
const QString kRemoveFolderContext = QStringLiteral("FileHandler::removeFolder");
const QString kCleanupContext = QStringLiteral("FileHandler::cleanupFolder");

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
    const QFileDevice::Permissions permissions = info.permissions();
    if ((permissions & wanted) == wanted)
        return;
    QFile file(inPath);
    if (!file.setPermissions(permissions | wanted))
        logError(inMessage + inPath + QStringLiteral(". ") + file.errorString(), inContext);
}

bool FileHandler::remove(const QString& inPath, bool)
{
    const QFileInfo info(inPath);
    if (!isPresent(info)) {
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
    QDir parent(inPath);
    if (!parent.exists())
        return true;
    const QString absolute = parent.absolutePath();
    const QString name = parent.dirName();
    // The listing holds "." and "..": fewer than three entries is an empty folder.
    const bool empty =
        parent.entryList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System, QDir::NoSort)
            .size()
        < 3;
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
        if (!removed)
            logError(QStringLiteral("Can't remove empty subfolder: ") + name, kRemoveFolderContext);
        endChange(parentPath);
        return removed;
    }

    // The folder leaves its visible name at once; its contents go afterwards under a hidden name.
    const QString hidden = hiddenNameFor(QStringLiteral("_del_"), name, parent);
    const QString hiddenPath = parent.absoluteFilePath(hidden);
    if (isPresent(hiddenPath)) {
        logDetail(QStringLiteral("Hidden dir already exists: ") + hiddenPath, kRemoveFolderContext);
        remove(hiddenPath, true);
    }
    beginChange(parentPath);
    const bool renamed = parent.rename(name, hidden);
    endChange(parentPath);
    if (!renamed) {
        logError(QStringLiteral("Can't rename dir: ") + hidden, kRemoveFolderContext);
        return false;
    }

    const QDir hiddenFolder(hiddenPath);
    for (const QString& entry :
         hiddenFolder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (!remove(hiddenFolder.absoluteFilePath(entry), true))
            logError(QStringLiteral("Can't remove file: ") + entry, kRemoveFolderContext);
    for (const QString& entry : hiddenFolder.entryList(
             QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const QString entryPath = hiddenFolder.absoluteFilePath(entry);
        if (!remove(entryPath, true))
            logError(QStringLiteral("Can't remove subfolder: ") + entryPath, kRemoveFolderContext);
    }
    beginChange(parentPath);
    if (!parent.rmdir(hidden))
        logError(QStringLiteral("Can't remove subfolder: ") + hidden, kRemoveFolderContext);
    endChange(parentPath);
    return true;
}

bool FileHandler::cleanupFolder(const QString& inFolder)
{
    return cleanupFolder(inFolder, QRegExp());
}

bool FileHandler::cleanupFolder(const QString& inFolder, const QRegExp& inExpression)
{
    const QDir folder(inFolder);
    if (!folder.exists()) {
        logError(QStringLiteral("Can't find folder: ") + inFolder, kCleanupContext);
        return false;
    }
    QStringList entries = folder.entryList(
        QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    if (!inExpression.isEmpty())
        entries = entries.filter(inExpression);
    bool all = true;
    for (const QString& entry : entries) {
        const QString path = folder.absoluteFilePath(entry);
        if (!remove(path, true)) {
            logError(QStringLiteral("File can not be removed: ") + path, kCleanupContext);
            all = false;
        }
    }
    return all;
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

QString FileHandler::hiddenNameFor(const QString& inTag, const QString& inName, const QDir& inFolder)
{
    QString tail = inName;
    tail.remove(kHiddenPrefix);
    if (tail.size() > 5)
        tail = tail.right(5);
    return uniqueNameLocked(kHiddenPrefix + inTag + tail, inFolder);
}

QString FileHandler::uniqueNameLocked(const QString& inBase, const QDir& inFolder)
{
    QMutexLocker lock(&mRemovalMutex);
    return uniqueName(inBase, inFolder);
}

}  // namespace Velmora
