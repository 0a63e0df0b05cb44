#include "helper/files/FileHandler.h"

#include "foundation/core/GPathName.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/FileHandlerRules.h"
#include "helper/files/FolderWalk.h"
#include "helper/files/MacFileHelpers.h"
#include "network/support/QtConversions.h"

#include <QFile>
#include <QMutexLocker>
#include <QStorageInfo>

#include <vector>

namespace Velmora {

using namespace FileRules;

namespace {

constexpr QDir::Filters kVisible = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;
constexpr QDir::Filters kComplete =
    QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Takes the entries of a walk one by one: inVisit answers false to stop, inEnter picks the entries
// whose contents are walked too.
template <typename Enter, typename Visit>
void Walk(const QString& inPath, QDir::Filters inFilters, FolderWalk::Start inStart, Enter inEnter,
          Visit inVisit)
{
    FolderWalk walk(inPath, inFilters, inStart);
    QFileInfo entry;
    while (walk.next(entry)) {
        if (!inVisit(entry))
            return;
        if (inEnter(entry))
            walk.enter(entry);
    }
}

// countItems and hasNoLockedFiles: the path itself and every visible entry below it; links to
// folders are counted but not entered.
template <typename Visit>
void WalkItems(const QString& inPath, Visit inVisit)
{
    Walk(
        inPath, kVisible, FolderWalk::Start::kWithPath,
        [](const QFileInfo& inEntry) { return isFolder(inEntry); }, inVisit);
}

// The searches: visible entries below the folder; folders other than packages are entered.
template <typename Visit>
void WalkForSearch(const QString& inFolder, Visit inVisit)
{
    Walk(
        inFolder, kVisible, FolderWalk::Start::kBelowPath,
        [](const QFileInfo& inEntry) { return inEntry.isDir() && !IsPackage(inEntry.absoluteFilePath()); },
        inVisit);
}

// Everything that is not a file is entered (files below links to folders included).
template <typename Visit>
void WalkFiles(const QString& inPath, QDir::Filters inFilters, Visit inVisit)
{
    Walk(
        inPath, inFilters, FolderWalk::Start::kBelowPath,
        [](const QFileInfo& inEntry) { return !inEntry.isFile(); }, inVisit);
}

QRegExp Wildcard(const QString& inPattern)
{
    return QRegExp(inPattern, Qt::CaseInsensitive, QRegExp::Wildcard);
}

// The folders findFile is inside on this thread, so that a linked subfolder leading back up ends
// the descent instead of recursing for ever.
thread_local std::vector<FolderWalk::Identity> tFindFileFolders;

class FindFileLevel {
public:
    explicit FindFileLevel(const QString& inFolder)
    {
        FolderWalk::Identity identity;
        if (!FolderWalk::identify(inFolder, identity))
            return;
        for (const FolderWalk::Identity& above : tFindFileFolders)
            if (above == identity)
                mCycle = true;
        if (!mCycle) {
            tFindFileFolders.push_back(identity);
            mEntered = true;
        }
    }
    ~FindFileLevel()
    {
        if (mEntered)
            tFindFileFolders.pop_back();
    }
    FindFileLevel(const FindFileLevel&) = delete;
    FindFileLevel& operator=(const FindFileLevel&) = delete;

    bool isCycle() const { return mCycle; }

private:
    bool mEntered = false;
    bool mCycle = false;
};

}  // namespace

QByteArray FileHandler::readFile(const QString& inPath, bool& outOk)
{
    outOk = true;
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly)) {
        outOk = false;
        logError(file.errorString(), QStringLiteral("FileHandler::readFile"));
        return QByteArray();
    }
    return file.readAll();
}

int FileHandler::countItems(const QString& inPath)
{
    int count = 0;
    WalkItems(inPath, [&](const QFileInfo&) {
        ++count;
        return true;
    });
    return count;
}

bool FileHandler::hasNoLockedFiles(const QString& inPath)
{
    BasicFrameworkSafeInitializer framework;
    bool none = true;
    WalkItems(inPath, [&](const QFileInfo& inEntry) {
        if (inEntry.isFile() && GFileSystem::IsLocked(QStringToGPathName(inEntry.absoluteFilePath(), false)))
            none = false;
        return none;
    });
    return none;
}

int FileHandler::countFiles(const QString& inPath)
{
    if (QFileInfo(inPath).isFile())
        return 1;
    int count = 0;
    WalkFiles(inPath, kVisible, [&](const QFileInfo& inEntry) {
        count += inEntry.isFile() ? 1 : 0;
        return true;
    });
    return count;
}

QStringList FileHandler::listEntries(const QString& inPath, bool inFiles, bool inFolders, bool inRelative)
{
    const QFileInfo path(inPath);
    if (path.isFile() && inFiles)
        return {mapPath(inRelative ? path.fileName() : inPath)};
    QStringList entries;
    const int prefix = inPath.size() + 1;
    WalkFiles(inPath, kVisible, [&](const QFileInfo& inEntry) {
        if (inEntry.isFile() ? inFiles : inFolders) {
            const QString absolute = inEntry.absoluteFilePath();
            entries << (inRelative ? absolute.mid(prefix) : absolute);
        }
        return true;
    });
    return entries;
}

int FileHandler::countTopEntries(const QString& inPath)
{
    if (QFileInfo(inPath).isFile())
        return 1;
    return QDir(inPath).entryList(kVisible, QDir::NoSort).size();
}

qint64 FileHandler::freeSpace(const QString& inPath)
{
    return QStorageInfo(inPath).bytesAvailable();
}

qint64 FileHandler::sizeWithResourceFork(const QString& inPath, bool)
{
    if (QFileInfo(inPath).isFile())
        return FileSizeWithResourceFork(inPath);
    qint64 total = 0;
    WalkFiles(inPath, kComplete, [&](const QFileInfo& inEntry) {
        if (inEntry.isFile())
            total += FileSizeWithResourceFork(inEntry.absoluteFilePath());
        return true;
    });
    return total;
}

qint64 FileHandler::companionSize(const QString& inPath)
{
    const QString companion = existingCompanionOf(inPath);
    return companion.isEmpty() ? 0 : QFileInfo(companion).size();
}

QString FileHandler::makeUniqueTempPath(const QString& inBase, const QString& inFolder, bool inCreate)
{
    QDir folder(inFolder.isEmpty() ? QDir::tempPath() : inFolder);
    QMutexLocker lock(&mTempNameMutex);
    const QString name = uniqueName(inBase, folder);
    if (inCreate && !folder.mkdir(name))
        return QString();
    return folder.absoluteFilePath(name);
}

QString FileHandler::createTempFolderFor(const QString& inPath, const QString& inFolder)
{
    return makeUniqueTempPath(QFileInfo(inPath).fileName(), inFolder, true);
}

QString FileHandler::uniqueTempPath(const QString& inBase, const QString& inFolder)
{
    return makeUniqueTempPath(inBase, inFolder, false);
}

QString FileHandler::findByName(const QString& inFolder, const QString& inName)
{
    if (!QDir(inFolder).exists())
        return QString();
    QString found;
    WalkForSearch(inFolder, [&](const QFileInfo& inEntry) {
        if (inEntry.fileName() == inName)
            found = inEntry.absoluteFilePath();
        return found.isEmpty();
    });
    return found;
}

QString FileHandler::findFirstMatching(const QString& inFolder, const QString& inPattern)
{
    if (!QDir(inFolder).exists())
        return QString();
    const QRegExp pattern = Wildcard(inPattern);
    QString found;
    WalkForSearch(inFolder, [&](const QFileInfo& inEntry) {
        if (pattern.exactMatch(inEntry.fileName()))
            found = inEntry.absoluteFilePath();
        return found.isEmpty();
    });
    return found;
}

QStringList FileHandler::findAllMatching(const QString& inFolder, const QString& inPattern)
{
    QStringList found;
    if (!QDir(inFolder).exists())
        return found;
    const QRegExp pattern = Wildcard(inPattern);
    WalkForSearch(inFolder, [&](const QFileInfo& inEntry) {
        if (pattern.exactMatch(inEntry.fileName()))
            found << inEntry.absoluteFilePath();
        return true;
    });
    return found;
}

QString FileHandler::findFile(const QString& inFolder, const QString& inName, int inMaxDepth, int inDepth)
{
    const QDir folder(inFolder);
    if (!folder.exists())
        return QString();
    const FindFileLevel level(inFolder);
    if (level.isCycle())
        return QString();
    for (const QString& file : folder.entryList(QDir::Files, QDir::NoSort))
        if (file == inName)
            return folder.absoluteFilePath(file);
    if (inMaxDepth >= 1 && inDepth >= inMaxDepth)
        return QString();
    for (const QString& subfolder : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        const QString path = folder.absoluteFilePath(subfolder);
        if (IsPackage(path))
            continue;
        const QString found = findFile(path, inName, inMaxDepth, inDepth + 1);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString FileHandler::normalizePath(const QString& inText, bool inStripLeading, bool inStripTrailing,
                                   bool inForwardSlashes)
{
    QString text = inText;
    if (inForwardSlashes)
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto stripLeading = [&](QChar inCharacter) {
        while (text.startsWith(inCharacter))
            text.remove(0, 1);
    };
    auto stripTrailing = [&](QChar inCharacter) {
        while (text.endsWith(inCharacter))
            text.chop(1);
    };
    if (inStripLeading) {
        stripLeading(QLatin1Char('/'));
        if (!inForwardSlashes)
            stripLeading(QLatin1Char('\\'));
    }
    if (inStripTrailing) {
        stripTrailing(QLatin1Char('/'));
        if (!inForwardSlashes)
            stripTrailing(QLatin1Char('\\'));
    }
    return text;
}

QString FileHandler::formatSize(qint64 inBytes)
{
    if (inBytes <= 1999)
        return QStringLiteral("%1 bytes").arg(double(inBytes), 0, 'g', -1);
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    constexpr int kLastUnit = 3;
    // A unit is taken from 1999.5 of the smaller one on, where the number would show as 2000.
    double value = double(inBytes) / 1024.0;
    int unit = 0;
    while (value >= 1999.5 && unit < kLastUnit) {
        value /= 1024.0;
        ++unit;
    }
    const QString number = unit == kLastUnit && value >= 1999.5
                               ? QString::number(value, 'f', 0)
                               : QString::number(value, 'g', value < 999.5 ? 3 : 4);
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

bool FileHandler::makeWritable(const QString& inPath)
{
    const QFileInfo info(inPath);
    if (!isPresent(info))
        return false;
    bool all = true;
    if (isFolder(info)) {
        const QDir folder(inPath);
        for (const QString& entry :
             folder.entryList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot, QDir::NoSort))
            all = makeWritable(folder.absoluteFilePath(entry)) && all;
    }
    const bool set =
        QFile::setPermissions(inPath, info.permissions() | QFileDevice::ReadUser | QFileDevice::WriteUser);
    return set && all;
}

QString FileHandler::suffixOf(const QString& inPath)
{
    const QFileInfo info(inPath);
    return info.isSymLink() ? QFileInfo(info.symLinkTarget()).suffix() : info.suffix();
}

QString FileHandler::uniqueNumberedName(const QString& inPath, const QString& inSeparator, int inWidth)
{
    const QFileInfo info(inPath);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    const QDir folder = info.dir();
    for (int n = 2;; ++n) {
        QString candidate =
            base + QStringLiteral("%1%2").arg(inSeparator).arg(n, inWidth, 10, QLatin1Char('0'));
        if (!suffix.isEmpty())
            candidate += QLatin1Char('.') + suffix;
        if (!folder.exists(candidate))
            return candidate;
    }
}

}  // namespace Velmora
