#include "helper/jobs/SaveInProgress.h"

#include "base/FileStamp.h"
#include "base/SharedFileSystems.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "helper/files/FolderWalk.h"
#include "helper/jobs/ProgramsOwnFiles.h"
#include "helper/jobs/UnnamedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace SaveInProgress {

namespace {

using Velmora::FolderEntry;
using Velmora::FolderWalk;

// A writer that opens the file while the lease is held breaks it, and the kernel then signals the
// lease's holder with SIGIO, whose default action would end the helper.
void KeepLeaseBreaksHarmless()
{
    static std::once_flag theOnce;
    std::call_once(theOnce, [] {
        struct sigaction theCurrent {};
        if (sigaction(SIGIO, nullptr, &theCurrent) != 0 || (theCurrent.sa_flags & SA_SIGINFO)
            || theCurrent.sa_handler != SIG_DFL)
            return;
        struct sigaction theIgnore {};
        theIgnore.sa_handler = SIG_IGN;
        sigemptyset(&theIgnore.sa_mask);
        sigaction(SIGIO, &theIgnore, nullptr);
    });
}

using Clock = std::chrono::system_clock;

// How long a file must rest to count as saved: one whose writers cannot be told, or that changed
// beside, for a second; one that a process holds open for writing, or that a writer on another mount
// of its share may hold so, for longer than a writer that computes between the pieces of its save
// pauses.
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kHeldQuietTime = std::chrono::seconds(3);
// A temporary file held open beside a document may wait that long for its save's first bytes
// (LibreOffice makes it before it lays out the document); a file held open beside and left alone for
// longer is a document that an application shows, not a save.
constexpr auto kRecentTime = std::chrono::minutes(1);
// How often a watched file is looked at again: a save that goes on is answered without waiting for
// the whole quiet time.
constexpr auto kLookAgain = std::chrono::milliseconds(100);

Clock::time_point TimeOf(const timespec& time)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// Whether the time lies within the span before now; a time ahead of the clock (another machine's)
// counts as now.
bool IsWithin(const timespec& time, Clock::time_point now, Clock::duration span)
{
    return TimeOf(time) > now - span;
}

// A file watched for changes, when it will have rested long enough, and what a change before then
// tells.
struct WatchedFile {
    QByteArray path;
    travok::FileStamp stamp;
    Clock::time_point quietAt;
    Save save;
};

WatchedFile Watch(const QByteArray& path, const travok::FileStamp& stamp, Clock::duration quiet,
                  const Save& save)
{
    // A modification time ahead of the clock (another machine's) counts from now.
    return WatchedFile{path, stamp, std::min(TimeOf(stamp.modified), Clock::now()) + quiet, save};
}

// The save of the first watched file that changed or went before it had rested; none when none did.
Save FirstRestless(const std::vector<WatchedFile>& watched)
{
    const Clock::time_point theStart = Clock::now();
    Clock::time_point theLatest = theStart;
    for (const WatchedFile& theFile : watched)
        theLatest = std::max(theLatest, theFile.quietAt);
    // A clock set back meanwhile never makes the wait longer.
    const auto theEnd =
        std::chrono::steady_clock::now() + std::min<Clock::duration>(theLatest - theStart, kHeldQuietTime);
    for (;;) {
        for (const WatchedFile& theFile : watched) {
            const std::optional<travok::FileStamp> theNow =
                travok::FileStamp::Fresh(theFile.path.constData());
            if (!theNow || !theNow->SameContent(theFile.stamp))
                return theFile.save;
        }
        const auto theNow = std::chrono::steady_clock::now();
        if (theNow >= theEnd)
            return Save();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(theEnd - theNow, kLookAgain));
    }
}

Writers WritersOfPath(const char* path)
{
    KeepLeaseBreaksHarmless();
    // Without waiting: an open may wait for another holder's lease to be given back.
    const int theFile = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (theFile < 0)
        return Writers::kUnknown;
    const bool theLeased = ::fcntl(theFile, F_SETLEASE, F_RDLCK) == 0;
    const int theError = errno;
    if (theLeased)
        ::fcntl(theFile, F_SETLEASE, F_UNLCK);
    // A lease there knows only the writers of this mount: another machine's, or another mount's of the
    // same share, write on unseen.
    const bool theShared = travok::shared::MayBeSharedWithOtherMachines(theFile);
    ::close(theFile);
    if (!theLeased && theError == EAGAIN)
        return Writers::kSome;
    if (theShared)
        return Writers::kUnseen;
    // Other refusals: not the file's owner, a file system without leases, no regular file.
    return theLeased ? Writers::kNone : Writers::kUnknown;
}

// How long a file must rest, counted from its last change, by what is known of its writers: a writer
// through another mount of a share pauses between its pieces as long as one here.
Clock::duration RestOf(Writers writers)
{
    return writers == Writers::kSome || writers == Writers::kUnseen ? kHeldQuietTime : kQuietTime;
}

bool IsOneOf(const struct stat& status, const std::vector<travok::FileStamp>& files)
{
    return std::any_of(files.begin(), files.end(), [&](const travok::FileStamp& theFile) {
        return theFile.device == status.st_dev && theFile.inode == status.st_ino;
    });
}

// The regular files this process holds open: its log, its standard output written into a file. They
// are no save beside, though their leases are refused.
std::vector<travok::FileStamp> FilesOfThisProcess()
{
    std::vector<travok::FileStamp> theFiles;
    const std::unique_ptr<DIR, int (*)(DIR*)> theDescriptors(::opendir("/proc/self/fd"), &::closedir);
    if (!theDescriptors)
        return theFiles;
    while (const dirent* theItem = ::readdir(theDescriptors.get())) {
        struct stat theFile {};
        if (theItem->d_name[0] != '.'
            && ::fstatat(::dirfd(theDescriptors.get()), theItem->d_name, &theFile, 0) == 0
            && S_ISREG(theFile.st_mode))
            theFiles.emplace_back(theFile);
    }
    return theFiles;
}

// A document that LibreOffice shows is held open for writing as long as it is shown.
bool IsShownByOfficeSuite(const QByteArray& folderPrefix, const QByteArray& name)
{
    struct stat theLock {};
    return ::lstat((folderPrefix + ProgramsOwnFiles::OfficeLockNameOf(name)).constData(), &theLock) == 0;
}

// Qt's "<document>.XXXXXX" names another item of the folder.
bool IsSaveTemporaryIn(const QString& name, const QSet<QString>& names)
{
    constexpr int theSuffixSize = 7;
    const QString theDocument = name.left(name.size() - theSuffixSize);
    return ProgramsOwnFiles::IsSaveTemporaryFile(name)
           || (names.contains(theDocument) && ProgramsOwnFiles::IsSaveTemporaryFileOf(name, theDocument));
}

// Whether another file of the job's folder, held open for writing, is a save: one that changed within
// the last minute, not a document that the office suite shows.
bool IsHeldSaveBeside(const FolderEntry& entry, bool isSaveTemporary, const QByteArray& folderPrefix,
                      Clock::time_point now)
{
    return IsWithin(entry.own.st_mtim, now, kRecentTime)
           && WritersOfPath(entry.bytes.constData()) == Writers::kSome
           && (isSaveTemporary || !IsShownByOfficeSuite(folderPrefix, entry.name()));
}

QSet<QString> ShownNamesOf(const std::vector<FolderEntry>& entries)
{
    QSet<QString> theNames;
    for (const FolderEntry& theEntry : entries)
        theNames.insert(QString::fromStdString(PMacFileSupport::EscapedText(theEntry.name().toStdString())));
    return theNames;
}

// A save written into another file of the job's folder than the file itself; the other files there
// that changed within the last second are added to the watched ones. The programs' own files are never
// saves. outUnnamedUnknown: whether an unnamed file held there could not be ruled out.
Save FirstSaveBeside(const QString& file, const travok::FileStamp& stamp, std::vector<WatchedFile>& watched,
                     bool& outUnnamedUnknown)
{
    const QByteArray theFolder = QFile::encodeName(QFileInfo(file).absolutePath());
    const UnnamedFiles::Held theUnnamed = UnnamedFiles::AnyHeld(theFolder, kHeldQuietTime);
    if (theUnnamed == UnnamedFiles::Held::kSome)
        return Save{file, QStringLiteral("an unnamed file")};
    outUnnamedUnknown = theUnnamed == UnnamedFiles::Held::kUnknown;
    std::vector<FolderEntry> theEntries;
    QString theFailure;
    if (!FolderWalk::list(theFolder, FolderWalk::Listing::kUserItems, theEntries, theFailure))
        return Save();
    const Clock::time_point theNow = Clock::now();
    const QByteArray thePrefix = theFolder.endsWith('/') ? theFolder : theFolder + '/';
    const std::vector<travok::FileStamp> theOwnFiles = FilesOfThisProcess();
    const QSet<QString> theNames = ShownNamesOf(theEntries);
    for (const FolderEntry& theEntry : theEntries) {
        const QString theName =
            QString::fromStdString(PMacFileSupport::EscapedText(theEntry.name().toStdString()));
        if (!S_ISREG(theEntry.own.st_mode) || IsOneOf(theEntry.own, theOwnFiles)
            || IsOneOf(theEntry.own, {stamp}) || ProgramsOwnFiles::IsNeverASave(theName))
            continue;
        const Save theSave{file, theName};
        if (IsHeldSaveBeside(theEntry, IsSaveTemporaryIn(theName, theNames), thePrefix, theNow))
            return theSave;
        if (IsWithin(theEntry.own.st_mtim, theNow, kQuietTime))
            watched.push_back(Watch(theEntry.bytes, travok::FileStamp(theEntry.own), kQuietTime, theSave));
    }
    return Save();
}

// The folder changes as a file is made, renamed or removed in it.
void WatchFolderOf(const QString& file, std::vector<WatchedFile>& watched)
{
    const QByteArray theFolder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (const std::optional<travok::FileStamp> theStamp = travok::FileStamp::Fresh(theFolder.constData()))
        watched.push_back(
            WatchedFile{theFolder, *theStamp, Clock::now() + kQuietTime, Save{file, QString()}});
}

// A file as its own stamps and writers tell, added to the watched ones when it may still change.
struct LookedAt {
    std::optional<travok::FileStamp> stamp;
    Writers writers = Writers::kUnknown;
};

LookedAt LookAt(const QString& file, std::vector<WatchedFile>& watched)
{
    const QByteArray thePath = QFile::encodeName(file);
    // A writer that holds the file open is no save by itself: an office suite keeps its document open
    // for writing for as long as it shows it. Such a file, like one whose writers cannot be told, is
    // being saved only while it changes.
    LookedAt theFile{std::nullopt, WritersOfPath(thePath.constData())};
    theFile.stamp = travok::FileStamp::Fresh(thePath.constData());
    if (theFile.stamp && theFile.writers != Writers::kNone)
        watched.push_back(Watch(thePath, *theFile.stamp, RestOf(theFile.writers), Save{file, QString()}));
    return theFile;
}

}  // namespace

QString Save::BesideText() const
{
    return beside.isEmpty() ? QString() : QStringLiteral(" (%1 beside it is being written)").arg(beside);
}

Writers WritersOf(const QString& file)
{
    return WritersOfPath(QFile::encodeName(file).constData());
}

bool RestFromNow(const QStringList& files, Clock::time_point checkedAt)
{
    std::vector<WatchedFile> theWatched;
    for (const QString& theFile : files) {
        const QByteArray thePath = QFile::encodeName(theFile);
        const Writers theWriters = WritersOfPath(thePath.constData());
        if (theWriters == Writers::kNone)
            continue;
        const std::optional<travok::FileStamp> theStamp = travok::FileStamp::Fresh(thePath.constData());
        if (!theStamp && theWriters == Writers::kSome)
            return false;
        if (!theStamp)
            continue;
        // A file on a share that had rested as a held file when the check began goes at once, as one that
        // nobody holds: whoever writes it there had paused for that long already.
        if (theWriters == Writers::kUnseen && !IsWithin(theStamp->modified, checkedAt, kHeldQuietTime))
            continue;
        theWatched.push_back(
            WatchedFile{thePath, *theStamp, Clock::now() + RestOf(theWriters), Save{theFile, QString()}});
    }
    return FirstRestless(theWatched).IsNone();
}

bool HasRested(const QString& file)
{
    const QByteArray thePath = QFile::encodeName(file);
    const std::optional<travok::FileStamp> theStamp = travok::FileStamp::Fresh(thePath.constData());
    return theStamp
           && FirstRestless({Watch(thePath, *theStamp, kHeldQuietTime, Save{file, QString()})}).IsNone();
}

Save FirstInProgress(const QStringList& files)
{
    std::vector<WatchedFile> theWatched;
    for (const QString& theFile : files) {
        // A temporary save file among the files (in a picked folder) is no whole file of its own. Qt's
        // "<document>.XXXXXX" is not told by its name alone ("server.log.backup" beside "server.log"):
        // Qt writes it at once and renames it, so it rests as any file held open.
        if (LookAt(theFile, theWatched).writers == Writers::kSome
            && ProgramsOwnFiles::IsSaveTemporaryFile(QFileInfo(theFile).fileName()))
            return Save{theFile, QString()};
    }
    return FirstRestless(theWatched);
}

Save FirstInProgressInJobFolder(const QString& file, bool* outUnnamedUnknown)
{
    std::vector<WatchedFile> theWatched;
    const LookedAt theFile = LookAt(file, theWatched);
    if (!theFile.stamp)
        return Save();
    // The office suite that holds the document makes its temporary file a moment after the user saved:
    // its folder is watched for a second in any case, from before the look at the files beside, which
    // can take a while (a file made meanwhile changes the folder).
    if (theFile.writers == Writers::kSome)
        WatchFolderOf(file, theWatched);
    bool theUnnamedUnknown = false;
    const Save theSave = FirstSaveBeside(file, *theFile.stamp, theWatched, theUnnamedUnknown);
    if (!theSave.IsNone())
        return theSave;
    const Save theRestless = FirstRestless(theWatched);
    if (outUnnamedUnknown)
        *outUnnamedUnknown = theRestless.IsNone() && theUnnamedUnknown;
    return theRestless;
}

}  // namespace SaveInProgress
