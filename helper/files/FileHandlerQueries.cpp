/*
 * The read-only side of FileHandler: reading a file, counting and listing entries, searching by
 * name or wildcard, sizes, free space, temporary and numbered names, and path and size formatting.
 * The counts, lists, size sums and searches go through Walk over FolderWalk. Walk visits each
 * entry, lets the caller pick the folders that are entered, and returns why the walk could not
 * finish; Failed logs that reason, and the caller then answers 0 or an empty result rather than a
 * partial one. findFile lists folders itself and recurses, keeping a per-thread stack of folder
 * identities so that a linked folder leading back up ends the descent.
 */
#include "helper/files/FileHandler.h"

#include "foundation/core/GException.h"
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

#include <sys/stat.h>
#include <vector>

namespace Velmora {

using namespace FileRules;

namespace {

using Detail = FolderWalk::Detail;
using Listing = FolderWalk::Listing;

// Takes the entries of a walk one by one: inVisit answers false to stop, inEnter picks the entries
// whose contents are walked too. Answers why the walk could not be completed, empty when it was (or
// when inVisit stopped it).
template <typename Enter, typename Visit>
QString Walk(const QString& inPath, Listing inListing, FolderWalk::Start inStart, Detail inDetail,
             Enter inEnter, Visit inVisit)
{
    FolderWalk walk(inPath, inListing, inStart, inDetail);
    FolderEntry entry;
    while (walk.next(entry)) {
        QString failure;
        // The visit comes before the decision to enter, so a visit that stops the walk keeps the
        // folder's contents from being listed.
        if (!inVisit(entry, failure))
            return failure;
        if (inEnter(entry))
            walk.enter(entry);
    }
    return walk.failure();
}

// countItems and hasNoLockedFiles: the path itself and every visible entry below it; links to
// folders are counted but not entered.
template <typename Visit>
QString WalkItems(const QString& inPath, Visit inVisit)
{
    // Starting with the path means the path itself is counted: a folder holding two files counts
    // 3, and an empty folder counts 1.
    return Walk(
        inPath, Listing::kVisible, FolderWalk::Start::kWithPath, Detail::kKind,
        [](const FolderEntry& inEntry) { return inEntry.isRealFolder(); }, inVisit);
}

// A walk that must give an entry's path fails at one whose name is no text, naming it.
bool HasTextPath(const FolderEntry& inEntry, QString& outFailure)
{
    // Setting the message and answering false stops the walk, and Failed then logs that message.
    if (!inEntry.hasTextPath())
        outFailure = inEntry.notTextMessage();
    return inEntry.hasTextPath();
}

// The searches: visible entries below the folder; folders other than packages are entered. An entry
// whose name is no text cannot be compared or given: the search fails naming it.
template <typename Visit>
QString WalkForSearch(const QString& inFolder, Visit inVisit)
{
    return Walk(
        inFolder, Listing::kVisible, FolderWalk::Start::kBelowPath, Detail::kKind,
        [](const FolderEntry& inEntry) { return inEntry.isDir() && !IsPackage(inEntry.path()); },
        [&](const FolderEntry& inEntry, QString& outFailure) {
            // The short-circuit keeps inVisit from ever seeing an entry whose path is not text.
            return HasTextPath(inEntry, outFailure) && inVisit(inEntry, outFailure);
        });
}

// Every folder is entered (files below links to folders included).
template <typename Visit>
QString WalkFiles(const QString& inPath, Listing inListing, Detail inDetail, Visit inVisit)
{
    return Walk(
        inPath, inListing, FolderWalk::Start::kBelowPath, inDetail,
        [](const FolderEntry& inEntry) { return inEntry.isDir(); }, inVisit);
}

// Logs why a walk failed; true when it did.
bool Failed(FileHandler& ioHandler, const QString& inFailure, const QString& inContext)
{
    // A visit may stop the walk without setting a failure: the text stays empty, nothing is
    // logged, and the search callers rely on this to end early on success.
    if (inFailure.isEmpty())
        return false;
    ioHandler.logError(inFailure, inContext);
    return true;
}

// Adds user read and write permission to the item (through a link) and, in a folder, to every visible
// entry. The folder is changed first, so that a folder the user could not read can be listed then.
bool MakeWritable(const FolderEntry& inEntry)
{
    // chmod follows links, so the mode to extend is the target's when the entry leads somewhere.
    // The mask drops the file-type bits: 0100444 becomes 0644.
    const mode_t mode = inEntry.leadsSomewhere ? inEntry.target.st_mode : inEntry.own.st_mode;
    const bool set = ::chmod(inEntry.bytes.constData(), (mode | S_IRUSR | S_IWUSR) & 07777) == 0;
    bool all = true;
    // Only real folders are descended; a link to a folder gets its target's mode changed, but its
    // contents are not walked.
    if (inEntry.isRealFolder()) {
        std::vector<FolderEntry> entries;
        QString failure;
        // Entries the listing did produce are still made writable even when the listing failed;
        // the failure only makes the answer false.
        all = FolderWalk::list(inEntry.bytes, Listing::kVisible, entries, failure);
        for (const FolderEntry& entry : entries)
            all = MakeWritable(entry) && all;
    }
    return set && all;
}

QRegExp Wildcard(const QString& inPattern)
{
    // Used with exactMatch, so the pattern must cover the whole name, ignoring case: "*.txt"
    // matches "A.TXT" but not "a.txt.bak".
    return QRegExp(inPattern, Qt::CaseInsensitive, QRegExp::Wildcard);
}

// The folders findFile is inside on this thread, so that a linked subfolder leading back up ends
// the descent instead of recursing for ever.
thread_local std::vector<FolderWalk::Identity> tFindFileFolders;

// Scoped guard: pushes the folder's identity on construction and pops it on destruction, so the
// stack always holds exactly the chain of folders findFile is currently inside.
class FindFileLevel {
public:
    explicit FindFileLevel(const QString& inFolder)
    {
        FolderWalk::Identity identity;
        // A folder whose identity cannot be read is neither pushed nor treated as a cycle; the
        // search goes on into it.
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
        // Pops only what this level pushed, so a cycle or unidentified level leaves the entries of
        // its callers in place.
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
    // Only a failed open is logged. An empty file also gives an empty array, so callers must check
    // outOk to tell the two apart.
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
    const QString failure = WalkItems(inPath, [&](const FolderEntry&, QString&) {
        ++count;
        return true;
    });
    // A walk that failed part-way answers 0, not the count reached so far.
    return Failed(*this, failure, QStringLiteral("FileHandler::countItems")) ? 0 : count;
}

bool FileHandler::hasNoLockedFiles(const QString& inPath)
{
    BasicFrameworkSafeInitializer framework;
    bool none = true;
    const QString failure = WalkItems(inPath, [&](const FolderEntry& inEntry, QString& outFailure) {
        // Folders and other kinds of entry are never considered locked.
        if (!inEntry.isFile())
            return true;
        if (!HasTextPath(inEntry, outFailure))
            return false;
        // The walk has examined the entry: only a link needs resolving.
        const GPathName path = QStringToGPathName(inEntry.path(), false);
        try {
            none = !(inEntry.isLink() ? GFileSystem::IsLocked(path) : GFileSystem::IsLockedUnresolved(path));
        } catch (const GException& failure) {
            // A file whose lock cannot be read may be locked.
            outFailure = GStringToQString(failure.GetFullMessageString());
            none = false;
        }
        // Answering false at the first locked file stops the walk with no failure text, so the
        // result is false and nothing is logged.
        return none;
    });
    return !Failed(*this, failure, QStringLiteral("FileHandler::hasNoLockedFiles")) && none;
}

int FileHandler::countFiles(const QString& inPath)
{
    // A plain file answers 1 without walking.
    if (QFileInfo(inPath).isFile())
        return 1;
    int count = 0;
    const QString failure =
        WalkFiles(inPath, Listing::kVisible, Detail::kKind, [&](const FolderEntry& inEntry, QString&) {
            count += inEntry.isFile() ? 1 : 0;
            return true;
        });
    return Failed(*this, failure, QStringLiteral("FileHandler::countFiles")) ? 0 : count;
}

QStringList FileHandler::listEntries(const QString& inPath, bool inFiles, bool inFolders, bool inRelative)
{
    const QFileInfo path(inPath);
    // Only this single-file answer passes through mapPath; paths gathered by the walk are returned
    // unmapped.
    if (path.isFile() && inFiles)
        return {mapPath(inRelative ? path.fileName() : inPath)};
    QStringList entries;
    // Skips inPath and its separator: for "/data/in", the entry "/data/in/c/d.txt" becomes
    // "c/d.txt".
    const int prefix = inPath.size() + 1;
    const QString failure = WalkFiles(
        inPath, Listing::kVisible, Detail::kKind, [&](const FolderEntry& inEntry, QString& outFailure) {
            if (!(inEntry.isFile() ? inFiles : inFolders))
                return true;
            if (!HasTextPath(inEntry, outFailure))
                return false;
            const QString absolute = QFileInfo(inEntry.path()).absoluteFilePath();
            entries << (inRelative ? absolute.mid(prefix) : absolute);
            return true;
        });
    return Failed(*this, failure, QStringLiteral("FileHandler::listEntries")) ? QStringList() : entries;
}

int FileHandler::countTopEntries(const QString& inPath)
{
    if (QFileInfo(inPath).isFile())
        return 1;
    std::vector<FolderEntry> entries;
    QString failure;
    // Only the folder's direct visible entries are counted, without descending.
    FolderWalk::list(QFile::encodeName(inPath), Listing::kVisible, entries, failure);
    return Failed(*this, failure, QStringLiteral("FileHandler::countTopEntries")) ? 0 : int(entries.size());
}

qint64 FileHandler::freeSpace(const QString& inPath)
{
    // Bytes available to the user on the volume holding inPath, as QStorageInfo reports them.
    return QStorageInfo(inPath).bytesAvailable();
}

qint64 FileHandler::sizeWithResourceFork(const QString& inPath, bool)
{
    // The second parameter is not used. A folder sums, for every file below it including hidden
    // user items, the data size of the file (the target's, for a link) plus its fork size.
    if (QFileInfo(inPath).isFile())
        return FileSizeWithResourceFork(inPath);
    qint64 total = 0;
    const QString failure =
        WalkFiles(inPath, Listing::kUserItems, Detail::kSizes, [&](const FolderEntry& inEntry, QString&) {
            if (inEntry.isFile())
                total += qint64(inEntry.target.st_size) + inEntry.forkSize;
            return true;
        });
    return Failed(*this, failure, QStringLiteral("FileHandler::sizeWithResourceFork")) ? 0 : total;
}

qint64 FileHandler::companionSize(const QString& inPath)
{
    const QString companion = existingCompanionOf(inPath);
    // An item without a companion contributes 0.
    return companion.isEmpty() ? 0 : QFileInfo(companion).size();
}

QString FileHandler::makeUniqueTempPath(const QString& inBase, const QString& inFolder, bool inCreate)
{
    QDir folder(inFolder.isEmpty() ? QDir::tempPath() : inFolder);
    // The lock covers both choosing the name and creating it, so two callers in this process
    // cannot both pick a name before either creates it.
    QMutexLocker lock(&mTempNameMutex);
    const QString name = uniqueName(inBase, folder);
    // When the folder cannot be made, the answer is empty rather than an uncreated path.
    if (inCreate && !folder.mkdir(name))
        return QString();
    return folder.absoluteFilePath(name);
}

QString FileHandler::createTempFolderFor(const QString& inPath, const QString& inFolder)
{
    // The new folder is named after the item's file name plus the random suffix that uniqueName
    // adds.
    return makeUniqueTempPath(QFileInfo(inPath).fileName(), inFolder, true);
}

QString FileHandler::uniqueTempPath(const QString& inBase, const QString& inFolder)
{
    return makeUniqueTempPath(inBase, inFolder, false);
}

QString FileHandler::findByName(const QString& inFolder, const QString& inName)
{
    // A missing folder answers empty without logging anything.
    if (!QDir(inFolder).exists())
        return QString();
    QString found;
    const QString failure = WalkForSearch(inFolder, [&](const FolderEntry& inEntry, QString&) {
        const QFileInfo entry(inEntry.path());
        if (entry.fileName() == inName)
            found = entry.absoluteFilePath();
        // Answering false once something is found stops the walk, so the first match in walk order
        // wins.
        return found.isEmpty();
    });
    return Failed(*this, failure, QStringLiteral("FileHandler::findByName")) ? QString() : found;
}

QString FileHandler::findFirstMatching(const QString& inFolder, const QString& inPattern)
{
    if (!QDir(inFolder).exists())
        return QString();
    const QRegExp pattern = Wildcard(inPattern);
    QString found;
    const QString failure = WalkForSearch(inFolder, [&](const FolderEntry& inEntry, QString&) {
        const QFileInfo entry(inEntry.path());
        if (pattern.exactMatch(entry.fileName()))
            found = entry.absoluteFilePath();
        // Same early stop as findByName, with the wildcard applied to the name only.
        return found.isEmpty();
    });
    return Failed(*this, failure, QStringLiteral("FileHandler::findFirstMatching")) ? QString() : found;
}

QStringList FileHandler::findAllMatching(const QString& inFolder, const QString& inPattern)
{
    QStringList found;
    if (!QDir(inFolder).exists())
        return found;
    const QRegExp pattern = Wildcard(inPattern);
    const QString failure = WalkForSearch(inFolder, [&](const FolderEntry& inEntry, QString&) {
        const QFileInfo entry(inEntry.path());
        if (pattern.exactMatch(entry.fileName()))
            found << entry.absoluteFilePath();
        // Never stops early: every entry of the walk is tested.
        return true;
    });
    return Failed(*this, failure, QStringLiteral("FileHandler::findAllMatching")) ? QStringList() : found;
}

QString FileHandler::findFile(const QString& inFolder, const QString& inName, int inMaxDepth, int inDepth)
{
    const QString context = QStringLiteral("FileHandler::findFile");
    const QDir folder(inFolder);
    if (!folder.exists())
        return QString();
    // The guard lives until this call returns, so every recursive call made below sees this folder
    // on the stack.
    const FindFileLevel level(inFolder);
    if (level.isCycle())
        return QString();
    std::vector<FolderEntry> entries;
    QString failure;
    if (!FolderWalk::list(QFile::encodeName(folder.absolutePath()), Listing::kVisible, entries, failure)) {
        logError(failure, context);
        return QString();
    }
    // First pass: the files of this folder. Second pass: its subfolders. A match directly here
    // therefore wins over any match deeper down.
    for (const bool files : {true, false}) {
        // With inMaxDepth 1, the files at depth 0 are checked, each subfolder's files are checked
        // at depth 1, and that level returns before descending further.
        if (!files && inMaxDepth >= 1 && inDepth >= inMaxDepth)
            return QString();
        for (const FolderEntry& entry : entries) {
            if (files ? !entry.isFile() : !entry.isDir())
                continue;
            if (!entry.hasTextPath()) {
                logError(entry.notTextMessage(), context);
                return QString();
            }
            const QString path = QFileInfo(entry.path()).absoluteFilePath();
            // Exact, case-sensitive comparison of the file name.
            if (files && QFileInfo(path).fileName() == inName)
                return path;
            // Packages are treated as files and never entered.
            if (files || IsPackage(path))
                continue;
            const QString found = findFile(path, inName, inMaxDepth, inDepth + 1);
            if (!found.isEmpty())
                return found;
        }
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
    // Up to 1999 the value is shown plainly: 1999 gives "1999 bytes".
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
    // 2048 bytes give "2 KB", and 2048000 give 1.953 MB, shown as "1.95 MB". 3 significant digits
    // below 999.5 keep 999.4 at "999"; 4 above it keep 999.6 from rounding to "1e+03". At TB, 'f'
    // keeps large values out of exponent form.
    const QString number = unit == kLastUnit && value >= 1999.5
                               ? QString::number(value, 'f', 0)
                               : QString::number(value, 'g', value < 999.5 ? 3 : 4);
    return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

bool FileHandler::makeWritable(const QString& inPath)
{
    const FolderEntry path = FolderEntry::of(QFile::encodeName(inPath));
    // A path with nothing at it answers false without logging.
    return path.present && MakeWritable(path);
}

QString FileHandler::suffixOf(const QString& inPath)
{
    const QFileInfo info(inPath);
    // For a link, the suffix comes from the target's path, not from the link's own name.
    return info.isSymLink() ? QFileInfo(info.symLinkTarget()).suffix() : info.suffix();
}

QString FileHandler::uniqueNumberedName(const QString& inPath, const QString& inSeparator, int inWidth)
{
    const QFileInfo info(inPath);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    const QDir folder = info.dir();
    // Answers a name, not a path, and loops until one is free. "report.txt" with separator "-" and
    // width 2 gives "report-02.txt", then "report-03.txt"; "a.tar.gz" gives "a.tar-02.gz".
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
