#include "helper/files/FileHandler.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/FileDates.h"
#include "helper/files/FileHandlerRules.h"
#include "helper/files/FolderWalk.h"
#include "network/support/QtConversions.h"

#include <QFile>

#include <cstdio>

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

}  // namespace

bool FileHandler::refuseSameItem(const QString& inSource, const QString& inTarget, const QString& inWhat,
                                 const QString& inContext)
{
    if (!IsSameItem(inSource, inTarget))
        return false;
    logError(inWhat + inTarget, inContext);
    return true;
}

bool FileHandler::replaceExisting(const QString& inTarget, const QString& inMessage, const QString& inContext)
{
    const QFileInfo target(inTarget);
    if (!isPresent(target) || remove(inTarget, true) || isCompanionName(target.fileName()))
        return true;
    logError(inMessage + target.absoluteFilePath(), inContext);
    return false;
}

bool FileHandler::copy(const QString& inSource, const QString& inDestination, QString& outResultPath,
                       QString& ioAux, void* inContext, QString* ioExtra)
{
    applyDefaultContext(inContext);
    const QFileInfo source(inSource);
    if (!isPresent(source)) {
        logError(QStringLiteral("File does not exist: ") + inSource, kCopyContext);
        return false;
    }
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

void FileHandler::copyCompanion(const QString& inSource, const QString& inResultPath, QString& ioAux,
                                void* inContext)
{
    const QString companion = existingCompanionOf(inSource);
    if (companion.isEmpty())
        return;
    QString resultPath;
    QString extra;
    copy(companion, companionPathFor(inResultPath), resultPath, ioAux, inContext, &extra);
}

// The copy keeps a hidden name until it is complete (the name the copy really gets), then takes the
// final name in one rename; the companion follows.
bool FileHandler::placeCopy(Item inItem, const QString& inSource, QDir& ioFolder, const QString& inName,
                            const QString& inResultPath, QString& ioAux, void* inContext)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kCopyFileContext : kCopyFolderContext;
    const QString hidden = AppleFiles::storedName(kHiddenPrefix + inName);
    const QString hiddenPath = ioFolder.absoluteFilePath(hidden);
    if (isPresent(hiddenPath)) {
        logDetail((isFile ? QStringLiteral("Temporary 'hidden' file already exists: ")
                          : QStringLiteral("Destination 'hidden' directory already exists: "))
                      + hiddenPath,
                  context);
        remove(hiddenPath, true);
    }
    QString error;
    if (!AppleFiles::copyFile(inSource, ioFolder.absolutePath(), hidden, error)) {
        logError(QStringLiteral("Error in AppleFiles::copyFile: ") + error, context);
        logError(isFile ? QStringLiteral("Cannot copy file '%1'.").arg(hiddenPath)
                        : QStringLiteral("Can't copy directory: ") + hidden,
                 context);
        return false;
    }
    if (!replaceExisting(inResultPath, kSameNameExisted, context))
        return false;
    beginChange(ioFolder.absolutePath());
    const bool renamed = ioFolder.rename(hidden, inName);
    endChange(ioFolder.absolutePath());
    if (!renamed) {
        logError(isFile ? QStringLiteral("Can't create destination file: ") + inResultPath
                        : QStringLiteral("Can't create destination dir: ") + inName,
                 context);
        return false;
    }
    copyCompanion(inSource, inResultPath, ioAux, inContext);
    return true;
}

bool FileHandler::copyFile(const QString& inSource, const QString& inDestination, QString& outResultPath,
                           QString& ioAux, void* inContext, QString* ioExtra)
{
    applyDefaultContext(inContext);
    QFileInfo target(inDestination);
    QDir folder = target.absoluteDir();
    QString name = target.fileName();
    if (!confirmFileTarget(name, target, folder, ioAux, inContext, ioExtra))
        return false;
    outResultPath = folder.absoluteFilePath(name);
    if (refuseSameItem(inSource, outResultPath, QStringLiteral("Can't copy a file onto itself: "),
                       kCopyFileContext))
        return false;
    return placeCopy(Item::kFile, inSource, folder, name, outResultPath, ioAux, inContext);
}

bool FileHandler::copyFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                             QString& ioAux, void* inContext)
{
    applyDefaultContext(inContext);
    if (!QDir(inSource).exists())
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
                       kCopyFolderContext))
        return false;

    if (!placeCopy(Item::kFolder, inSource, parent, name, outResultPath, ioAux, inContext))
        return false;
    CopyDateTimeInfo(*this, QFileInfo(inSource).absoluteFilePath(), outResultPath);
    return true;
}

bool FileHandler::rename(const QString& inSource, const QString& inDestination, QString& outResultPath,
                         QString& ioAux, int, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    applyDefaultContext(inContext);
    const QFileInfo source(inSource);
    if (!isPresent(source)) {
        logError(QStringLiteral("File does not exist: ") + inSource, kRenameContext);
        return false;
    }
    repairPermissions(inSource, Access::kReadWrite, kPermissionsMessage, kRenameContext);
    const bool renamed = isFolder(source) ? renameFolder(inSource, inDestination, outResultPath, ioAux,
                                                         inContext, inCopyAcrossVolumes, ioExtra)
                                          : renameFile(inSource, inDestination, outResultPath, ioAux,
                                                       inContext, inCopyAcrossVolumes, ioExtra);
    if (!renamed)
        return false;
    // A source still there after a rename onto itself is the item itself, not a leftover.
    if (QFileInfo::exists(inSource) && !IsSameItem(inSource, outResultPath)) {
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
        isOnSameVolume(QFileInfo(inSource).absolutePath(), QFileInfo(inDestination).absolutePath());
    return renameItem(Item::kFile, sameVolume, inSource, inDestination, outResultPath, ioAux, inContext,
                      inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameFolder(const QString& inSource, const QString& inDestination, QString& outResultPath,
                               QString& ioAux, void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    applyDefaultContext(inContext);
    const bool sameVolume = isOnSameVolume(inSource, QFileInfo(inDestination).absolutePath());
    return renameItem(Item::kFolder, sameVolume, inSource, inDestination, outResultPath, ioAux, inContext,
                      inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameItem(Item inItem, bool inSameVolume, const QString& inSource,
                             const QString& inDestination, QString& outResultPath, QString& ioAux,
                             void* inContext, bool inCopyAcrossVolumes, QString* ioExtra)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kRenameFileContext : kRenameFolderContext;
    if (inCopyAcrossVolumes && !inSameVolume)
        return moveByCopying(inItem, inSource, inDestination, outResultPath, ioAux, inContext, ioExtra);

    QFileInfo target(inDestination);
    QDir folder = target.absoluteDir();
    // The full destination; as an absolute path it stays whole when the folder is put before it.
    QString name = target.absoluteFilePath();
    if (!confirmFileTarget(name, target, folder, ioAux, inContext, ioExtra))
        return false;
    outResultPath = CleanAbsolute(folder.filePath(name));
    if (outResultPath == CleanAbsolute(inSource))
        return true;
    if (refuseSameItem(inSource, outResultPath, QStringLiteral("Can't rename an item onto itself: "),
                       context))
        return false;
    const QString existed =
        isFile ? QStringLiteral("Can't rename file, a file with the same name existed: ") : kSameNameExisted;
    if (!replaceExisting(outResultPath, existed, context))
        return false;

    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        beginChange(inSource);
        bool moved;
        if (isFile && inSameVolume) {
            moved = renameSameVolume(inSource, outResultPath);
        } else {
            const QFileInfo result(outResultPath);
            QString error;
            moved = AppleFiles::move(inSource, result.absolutePath(), result.fileName(), error);
            if (!moved)
                logError(QStringLiteral("Error in AppleFiles::move: ") + error, context);
            else
                outResultPath =
                    result.absoluteDir().absoluteFilePath(AppleFiles::storedName(result.fileName()));
        }
        endChange(inSource);
        if (moved) {
            renameCompanion(inSource, outResultPath, inContext, inCopyAcrossVolumes, ioExtra);
            return true;
        }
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
    logError((isFile ? QStringLiteral("Can't create destination file: ")
                     : QStringLiteral("Can't create destination folder: "))
                 + name,
             context);
    return false;
}

// Between volumes: a copy, then the removal of the source. A copy that failed put nothing under the
// final name, so nothing is removed there: whatever stands there was there before.
bool FileHandler::moveByCopying(Item inItem, const QString& inSource, const QString& inDestination,
                                QString& outResultPath, QString& ioAux, void* inContext, QString* ioExtra)
{
    const bool isFile = inItem == Item::kFile;
    const QString context = isFile ? kRenameFileContext : kRenameFolderContext;
    QString freshExtra;
    if (!copy(inSource, inDestination, outResultPath, ioAux, inContext, isFile ? ioExtra : &freshExtra)) {
        logError(
            (isFile ? QStringLiteral("Failed to copy file: ") : QStringLiteral("Failed to copy folder: "))
                + inSource,
            context);
        return false;
    }
    if (remove(inSource, true))
        return true;
    logError(
        (isFile ? QStringLiteral("Failed to remove file: ") : QStringLiteral("Failed to rename folder: "))
            + inSource,
        context);
    remove(outResultPath, true);
    return false;
}

void FileHandler::renameCompanion(const QString& inSource, const QString& inResultPath, void* inContext,
                                  bool inCopyAcrossVolumes, QString* ioExtra)
{
    const QString companion = existingCompanionOf(inSource);
    if (!companion.isEmpty())
        rename(companion, companionPathFor(inResultPath), 1, inContext, inCopyAcrossVolumes, ioExtra);
}

bool FileHandler::renameSameVolume(const QString& inSource, const QString& inDestination)
{
    if (QFile::exists(inDestination))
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
        if (isPresent(existing)) {
            if (refuseSameItem(inPath, existing, QStringLiteral("Can't rename an item onto itself: "),
                               kAddPrefixContext))
                return false;
            logWarning(QStringLiteral("Destination directory already exists: ") + existing,
                       kAddPrefixContext);
            remove(existing, true);
        }
        if (!parent.rename(name, inNewName)) {
            logError(QStringLiteral("Can't create destination dir: ") + inNewName, kAddPrefixContext);
            return false;
        }
    }
    if (QFileInfo::exists(inPath) && !IsSameItem(inPath, target)) {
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
