#include "crashreporter/ReporterTurn.h"

#include "crashreporter/ReporterOutcome.h"
#include "foundation/core/PUNIXDescriptor.h"
#include "helper/crashsettings/DumpFileNames.h"
#include "helper/crashsettings/LockedMarkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kTurnLockName[] = ".reporter.lock";
// Names the lock's descriptor for the run a turn is handed on to.
const char kTurnVariable[] = "VELMORA_REPORTER_TURN";

QByteArray LockPath(const QString& inFolder)
{
    return QFile::encodeName(inFolder + QLatin1Char('/') + QLatin1String(kTurnLockName));
}

// The descriptor named by the variable, when it is the folder's lock file: only then was the turn
// handed on to this run.
int HandedOnLock(const QString& inFolder)
{
    bool number = false;
    const int descriptor = qEnvironmentVariable(kTurnVariable).toInt(&number);
    unsetenv(kTurnVariable);
    struct stat handed = {};
    struct stat lock = {};
    if (!number || fstat(descriptor, &handed) != 0 || lstat(LockPath(inFolder).constData(), &lock) != 0
        || handed.st_dev != lock.st_dev || handed.st_ino != lock.st_ino)
        return -1;
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return descriptor;
}

QString WaitingMarkPath(const QString& inDumpPath)
{
    return inDumpPath + QLatin1String(kDumpWaitingSuffix);
}

bool IsThere(const QString& inDumpPath)
{
    struct stat status = {};
    return lstat(QFile::encodeName(inDumpPath).constData(), &status) == 0;
}

QString DumpOfMark(const QFileInfo& inMark)
{
    return inMark.absoluteFilePath().chopped(int(sizeof kDumpWaitingSuffix) - 1);
}

QFileInfoList FilesEndingWith(const QString& inFolder, const char* inSuffix)
{
    return QDir(inFolder).entryInfoList({QStringLiteral("*.dmp") + QLatin1String(inSuffix)},
                                        QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                        QDir::Time | QDir::Reversed);
}

// The waiting marks of the folder whose dumps are there, oldest first, without the one of inOwnDump
// and those passed over. A mark whose dump is gone waits for nothing (a run sent or deleted the dump
// and was stopped before it took the mark away).
QFileInfoList WaitingMarks(const QString& inFolder, const QString& inOwnDump,
                           const QSet<QString>& inPassedOver = {})
{
    QFileInfoList marks = FilesEndingWith(inFolder, kDumpWaitingSuffix);
    const QString ownMark = QFileInfo(WaitingMarkPath(inOwnDump)).absoluteFilePath();
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const QFileInfo& mark) {
                                   return mark.absoluteFilePath() == ownMark
                                          || inPassedOver.contains(mark.absoluteFilePath())
                                          || !QFileInfo::exists(DumpOfMark(mark));
                               }),
                marks.end());
    return marks;
}

// The oldest waiting dump's command line (program name, dump path, build, version) besides
// inOwnDump; empty when none waits. The mark stays until that dump's run has ended with it. A mark that
// cannot be read is dropped, and the log names its dump, which stays unreported; one that cannot be
// dropped either (a folder that may not be written) is passed over for the rest of the run.
QStringList OldestWaiting(const QString& inFolder, const QString& inOwnDump, QSet<QString>& ioPassedOver)
{
    for (const QFileInfo& mark : WaitingMarks(inFolder, inOwnDump, ioPassedOver)) {
        QFile file(mark.absoluteFilePath());
        const QStringList lines = file.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                      : QStringList();
        file.close();
        const QString dump = DumpOfMark(mark);
        if (lines.size() == 3 && QFileInfo::exists(dump))
            return {lines[0], dump, lines[1], lines[2]};
        if (!QFileInfo::exists(dump)) {
            file.remove();
            continue;
        }
        TellNote(
            QStringLiteral("the mark \"%1\" could not be read as a waiting dump's: the dump \"%2\" stays, "
                           "not reported")
                .arg(mark.absoluteFilePath(), dump));
        if (!file.remove())
            ioPassedOver.insert(mark.absoluteFilePath());
    }
    return {};
}

// A report beside a waiting dump was left by a run that was killed: it holds the user's comments and
// address, and nothing will send or remove it.
void RemoveLeftReports(const QString& inFolder)
{
    for (const QFileInfo& mark : WaitingMarks(inFolder, QString())) {
        const QByteArray report = QFile::encodeName(DumpOfMark(mark) + QLatin1String(kDumpReportSuffix));
        struct stat status = {};
        if (lstat(report.constData(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(report.constData());
    }
}

// Whether the lines are a whole mark: program name, build and version.
bool IsWholeMark(const QByteArray& inBytes)
{
    return inBytes.count('\n') == 2;
}

// The mark's lines. Each text keeps to its line: a control character (a line break) becomes "?".
QByteArray MarkLines(QStringList inTexts)
{
    for (QString& text : inTexts)
        for (QChar& character : text)
            if (character.unicode() < 0x20 || character.unicode() == 0x7f)
                character = QLatin1Char('?');
    return inTexts.join('\n').toUtf8();
}

// The mark appears whole under its name: the reporter that runs drops a mark it cannot read, and must
// never see one that is still being written. Its writer holds a lock on it meanwhile (as the crash
// handler does on its own), so that a mark left half made by a writer that was killed is known as
// such. Empty when it was made, or when the dump went meanwhile (another run took it up, and with it a
// first try of this mark, which a sweep finished): such a dump needs none. Else why not.
QString MarkWaiting(const CrashReporterArguments& inArguments)
{
    const QByteArray mark = QFile::encodeName(WaitingMarkPath(inArguments.dumpPath));
    const QByteArray written =
        QFile::encodeName(inArguments.dumpPath + QLatin1String(kDumpWaitingWrittenSuffix));
    const QByteArray lines = MarkLines({inArguments.applicationName, inArguments.build, inArguments.version});
    PUNIXDescriptor file(CreateLockedMarkFile(AT_FDCWD, written.constData()));
    const char* failed = file.Get() < 0 ? written.constData() : nullptr;
    if (!failed && !PUNIXWriteAll(file.Get(), lines.constData(), size_t(lines.size())))
        failed = written.constData();
    const bool dumpGone = !failed && !IsThere(inArguments.dumpPath);
    if (!failed && !dumpGone && ::rename(written.constData(), mark.constData()) != 0)
        failed = mark.constData();
    if (dumpGone)
        ::unlink(written.constData());
    if (!failed)
        return QString();
    const QString error = QStringLiteral("\"%1\": %2")
                              .arg(QFile::decodeName(failed), QString::fromLocal8Bit(std::strerror(errno)));
    if (file.Get() >= 0)
        ::unlink(written.constData());
    return error;
}

// The lines of a mark that its writer, killed, left short: those it ended are kept (the last may be
// cut); a program name it lacks is this run's (the dump folder is its program's), a build and a version
// it lacks are unknown (empty).
QByteArray FinishedMarkLines(const QByteArray& inLeft, const QString& inApplicationName)
{
    QByteArrayList ended = inLeft.split('\n');
    ended.removeLast();
    const QByteArray name = ended.value(0).isEmpty() ? MarkLines({inApplicationName}) : ended.value(0);
    return name + '\n' + ended.value(1) + '\n' + ended.value(2);
}

// Whether the open file can be a mark its writer left: a regular file of the user's with no other name,
// made with the mark's mode. Anything else in its place (a second name of another file, whose text a
// sweep would overwrite) is none.
bool IsAWritersMark(const struct stat& inFile)
{
    return S_ISREG(inFile.st_mode) && inFile.st_nlink == 1 && inFile.st_uid == geteuid()
           && (inFile.st_mode & 07777) == 0600;
}

bool IsTheSameFile(const struct stat& inOne, const struct stat& inOther)
{
    return inOne.st_dev == inOther.st_dev && inOne.st_ino == inOther.st_ino;
}

// Removes the entry itself, never what a link leads to; a folder only when it is empty. False with errno
// set when it stays.
bool RemoveEntry(const QByteArray& inPath)
{
    if (::unlink(inPath.constData()) == 0)
        return true;
    return errno == EISDIR && ::rmdir(inPath.constData()) == 0;
}

// A regular file that may be a writer's mark, opened to be finished, or only to learn whether its writer
// still locks it (a file the run may not write: no writer's mark, but perhaps still a writer's).
int OpenLeftFile(const QByteArray& inPath)
{
    const int file = ::open(inPath.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return file >= 0 ? file : ::open(inPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Finishes a mark its writer left short (or whole, not yet renamed) as the dump's mark.
void FinishLeftMark(int inFile, const QByteArray& inPath, const QByteArray& inMark,
                    const QString& inApplicationName)
{
    char bytes[4096];
    const ssize_t length = ::read(inFile, bytes, sizeof bytes);
    const QByteArray left(bytes, int(std::max<ssize_t>(length, 0)));
    if (!IsWholeMark(left)) {
        const QByteArray lines = FinishedMarkLines(left, inApplicationName);
        if (ftruncate(inFile, 0) != 0
            || pwrite(inFile, lines.constData(), size_t(lines.size()), 0) != ssize_t(lines.size()))
            return;
    }
    ::rename(inPath.constData(), inMark.constData());
}

// A mark left half made by a writer that is gone (killed between the mark's creation and its rename)
// is finished when its dump is there without a mark, so that the next run takes the dump up (and names
// it when it is empty or was cut short); it is removed otherwise. One whose writer still holds it is left
// alone, as is one that cannot be finished now (a full disk), for a later sweep. What can be no writer's
// mark (a link, a FIFO, a folder, a file with other names) is never written into: it is removed, not
// followed, and the dump gets a fresh mark in its place; where it cannot be removed (a folder that holds
// something) the log names the dump.
void SweepLeftMarkOfAGoneWriter(const QString& inLeft, const QString& inApplicationName)
{
    const QByteArray path = QFile::encodeName(inLeft);
    struct stat named = {};
    if (lstat(path.constData(), &named) != 0)
        return;
    PUNIXDescriptor file(S_ISREG(named.st_mode) ? OpenLeftFile(path) : -1);
    struct stat opened = {};
    if (file.Get() >= 0
        && (flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || fstat(file.Get(), &opened) != 0
            || !IsTheSameFile(opened, named)))
        return;
    const QString dump = inLeft.chopped(int(sizeof kDumpWaitingWrittenSuffix) - 1);
    const QByteArray mark = QFile::encodeName(WaitingMarkPath(dump));
    struct stat status = {};
    if (!QFileInfo::exists(dump) || lstat(mark.constData(), &status) == 0) {
        RemoveEntry(path);
        return;
    }
    if (file.Get() >= 0 && IsAWritersMark(opened)) {
        FinishLeftMark(file.Get(), path, mark, inApplicationName);
        return;
    }
    QString problem;
    if (!RemoveEntry(path)) {
        if (errno == ENOENT)
            return;
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        problem = MarkWaiting({inApplicationName, dump, QString(), QString()});
    }
    if (!problem.isEmpty())
        TellNote(
            QStringLiteral("\"%1\" is no waiting mark, and none could be made in its place (%2): the dump "
                           "\"%3\" stays, not reported")
                .arg(inLeft, problem, dump));
}

// Every entry of the folder whose name ends with the suffix, whatever it is.
QStringList EntriesEndingWith(const QString& inFolder, const char* inSuffix)
{
    const QDir folder(inFolder);
    QStringList paths;
    for (const QString& name :
         folder.entryList({QStringLiteral("*.dmp") + QLatin1String(inSuffix)},
                          QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        paths << folder.absoluteFilePath(name);
    return paths;
}

// What runs that ended before their time left behind: marks being made, marks whose dumps are gone.
void SweepLeftMarks(const QString& inFolder, const QString& inApplicationName)
{
    for (const QString& left : EntriesEndingWith(inFolder, kDumpWaitingWrittenSuffix))
        SweepLeftMarkOfAGoneWriter(left, inApplicationName);
    for (const QFileInfo& mark : FilesEndingWith(inFolder, kDumpWaitingSuffix))
        if (!QFileInfo::exists(DumpOfMark(mark)))
            QFile::remove(mark.absoluteFilePath());
}

// The crash handler marks the dump before it starts the reporter, so that a reporter killed at its
// start leaves it waiting: the run takes that mark.
bool IsMarked(const QString& inDumpPath)
{
    struct stat status = {};
    return lstat(QFile::encodeName(WaitingMarkPath(inDumpPath)).constData(), &status) == 0
           && S_ISREG(status.st_mode);
}

}  // namespace

ReporterTurn::ReporterTurn(const QString& inDumpPath)
    : mFolder(QFileInfo(inDumpPath).absolutePath()),
      mLock(HandedOnLock(mFolder)),
      mSawMark(IsMarked(inDumpPath))
{}

ReporterTurn::~ReporterTurn()
{
    Unlock();
}

ReporterTurn::Turn ReporterTurn::Take(const CrashReporterArguments& inArguments, bool inWait)
{
    if (mLock >= 0)
        return Turn::Taken;
    // The mark comes first: the reporter that runs looks for marks after it has let the lock go. A run
    // that ends with a dump removes the dump before its mark: a dump found gone here gets none.
    const QString& dump = inArguments.dumpPath;
    const bool marked = IsMarked(dump);
    mSawMark = mSawMark || marked;
    mMarkError.clear();
    if (inWait && !marked && IsThere(dump)) {
        mMarkError = MarkWaiting(inArguments);
        mSawMark = mSawMark || mMarkError.isEmpty();
    }
    const LockTry result = TryLock();
    // Runs of the reporter alone take marks away: a dump gone together with the mark this run saw was
    // taken up by another run (which ended with it, or found it gone).
    const bool gone = !IsThere(dump);
    const bool takenUp = gone && mSawMark && !IsMarked(dump);
    if (result == LockTry::Taken) {
        SweepLeftMarks(mFolder, inArguments.applicationName);
        RemoveLeftReports(mFolder);
    }
    if (takenUp)
        return Turn::TakenUp;
    // A dump gone otherwise is the run's to tell.
    if (result == LockTry::Busy && !gone)
        return mMarkError.isEmpty() ? Turn::Waiting : Turn::CannotWait;
    return Turn::Taken;
}

QString ReporterTurn::KeepWaiting(const CrashReporterArguments& inArguments) const
{
    // A mark being written (by this run's start, which a stop interrupted) is finished by its writer, or
    // by the next reporter's sweep.
    const bool beingMarked =
        QFileInfo::exists(inArguments.dumpPath + QLatin1String(kDumpWaitingWrittenSuffix));
    if (IsMarked(inArguments.dumpPath) || beingMarked || !QFileInfo::exists(inArguments.dumpPath))
        return QString();
    return MarkWaiting(inArguments);
}

bool ReporterTurn::Finish(const CrashReporterArguments& inArguments)
{
    QFile mark(WaitingMarkPath(inArguments.dumpPath));
    return !mark.exists() || mark.remove();
}

int ReporterTurn::OthersWaiting(const CrashReporterArguments& inArguments) const
{
    return WaitingMarks(mFolder, inArguments.dumpPath, mPassedOver).size();
}

void ReporterTurn::HandOn(const char* inArgv0, const CrashReporterArguments& inArguments,
                          const std::function<bool()>& inMayStart)
{
    while (mLock >= 0) {
        const QStringList next = OldestWaiting(mFolder, inArguments.dumpPath, mPassedOver);
        if (next.isEmpty()) {
            // A reporter that found the lock taken had marked its dump before: look once more.
            Unlock();
            if (WaitingMarks(mFolder, inArguments.dumpPath, mPassedOver).isEmpty()
                || TryLock() != LockTry::Taken)
                return;
            continue;
        }
        std::vector<QByteArray> texts = {QByteArray(inArgv0)};
        for (const QString& argument : next)
            texts.push_back(argument.toUtf8());
        texts[2] = QFile::encodeName(next[1]);
        std::vector<char*> arguments;
        for (QByteArray& text : texts)
            arguments.push_back(text.data());
        arguments.push_back(nullptr);
        if (!inMayStart())
            return;
        fcntl(mLock, F_SETFD, 0);
        setenv(kTurnVariable, QByteArray::number(mLock).constData(), 1);
        execv("/proc/self/exe", arguments.data());
        // Not started: the dump keeps waiting for the next reporter.
        unsetenv(kTurnVariable);
        fcntl(mLock, F_SETFD, FD_CLOEXEC);
        return;
    }
}

namespace {

// Whether the descriptor is still the file under the lock's name: a lock on a file that was removed
// or replaced meanwhile keeps no other reporter out.
bool IsTheLockFile(int inLock, const QString& inFolder)
{
    struct stat locked = {};
    struct stat named = {};
    return fstat(inLock, &locked) == 0 && lstat(LockPath(inFolder).constData(), &named) == 0
           && IsTheSameFile(locked, named);
}

}  // namespace

ReporterTurn::LockTry ReporterTurn::TryLock()
{
    for (;;) {
        const int lock = open(LockPath(mFolder).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0)
            return LockTry::Unavailable;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            char text[32] = {};
            const int process = pread(lock, text, sizeof text - 1, 0) > 0 ? std::atoi(text) : 0;
            mHolder = process > 0 ? QStringLiteral("process %1").arg(process) : QString();
            close(lock);
            return busy ? LockTry::Busy : LockTry::Unavailable;
        }
        if (!IsTheLockFile(lock, mFolder)) {
            close(lock);
            continue;
        }
        mLock = lock;
        const QByteArray process = QByteArray::number(qlonglong(getpid())) + '\n';
        if (ftruncate(mLock, 0) != 0 || pwrite(mLock, process.constData(), size_t(process.size()), 0) < 0) {
            // only later reporters' outcomes name the holder
        }
        return LockTry::Taken;
    }
}

void ReporterTurn::Unlock()
{
    if (mLock >= 0)
        close(mLock);
    mLock = -1;
}
