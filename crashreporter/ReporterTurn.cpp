#include "crashreporter/ReporterTurn.h"

#include "crashreporter/CrashReportDocument.h"
#include "helper/crashsettings/DumpFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The waiting marks of the folder, oldest first, without the one of inOwnDump.
QFileInfoList WaitingMarks(const QString& inFolder, const QString& inOwnDump)
{
    QFileInfoList marks = QDir(inFolder).entryInfoList(
        {QStringLiteral("*.dmp") + QLatin1String(kDumpWaitingSuffix)},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    const QString ownMark = QFileInfo(WaitingMarkPath(inOwnDump)).absoluteFilePath();
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const QFileInfo& mark) { return mark.absoluteFilePath() == ownMark; }),
                marks.end());
    return marks;
}

QString DumpOfMark(const QFileInfo& inMark)
{
    return inMark.absoluteFilePath().chopped(int(sizeof kDumpWaitingSuffix) - 1);
}

// The oldest waiting dump's command line (program name, dump path, build, version) besides
// inOwnDump; empty when none waits. The mark stays until that dump's run has ended with it. Marks of
// dumps that are gone, or that cannot be read, are dropped.
QStringList OldestWaiting(const QString& inFolder, const QString& inOwnDump)
{
    for (const QFileInfo& mark : WaitingMarks(inFolder, inOwnDump)) {
        QFile file(mark.absoluteFilePath());
        const QStringList lines = file.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                      : QStringList();
        file.close();
        const QString dump = DumpOfMark(mark);
        if (lines.size() == 3 && QFileInfo::exists(dump))
            return {lines[0], dump, lines[1], lines[2]};
        file.remove();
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

// The mark appears whole under its name: the reporter that runs drops a mark it cannot read, and must
// never see one that is still being written. Empty when it was made, else why not.
QString MarkWaiting(const CrashReporterArguments& inArguments)
{
    const QString mark = WaitingMarkPath(inArguments.dumpPath);
    const QString written = inArguments.dumpPath + QLatin1String(kDumpWaitingWrittenSuffix);
    const QByteArray lines =
        QStringList{inArguments.applicationName, inArguments.build, inArguments.version}.join('\n').toUtf8();
    QString error;
    if (!WriteNewPrivateFile(written, lines, &error))
        return QStringLiteral("\"%1\": %2").arg(written, error);
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(mark).constData()) == 0)
        return QString();
    error = QStringLiteral("\"%1\": %2").arg(mark, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(written);
    return error;
}

}  // namespace

ReporterTurn::ReporterTurn(const QString& inDumpPath)
    : mFolder(QFileInfo(inDumpPath).absolutePath()), mLock(HandedOnLock(mFolder)), mHandedOn(mLock >= 0)
{}

ReporterTurn::~ReporterTurn()
{
    Unlock();
}

ReporterTurn::Turn ReporterTurn::Take(const CrashReporterArguments& inArguments, bool inWait)
{
    if (mLock >= 0)
        return Turn::Taken;
    // The mark comes first: the reporter that runs looks for marks after it has let the lock go.
    mMarkError = inWait ? MarkWaiting(inArguments) : QString();
    const bool marked = inWait && mMarkError.isEmpty();
    const LockTry result = TryLock();
    if (result == LockTry::Busy)
        return inWait && !marked ? Turn::CannotWait : Turn::Waiting;
    if (result == LockTry::Taken)
        RemoveLeftReports(mFolder);
    return Turn::Taken;
}

bool ReporterTurn::Finish(const CrashReporterArguments& inArguments)
{
    QFile mark(WaitingMarkPath(inArguments.dumpPath));
    return !mark.exists() || mark.remove();
}

void ReporterTurn::KeepWaiting(const CrashReporterArguments& inArguments)
{
    if (!mHandedOn)
        Finish(inArguments);
}

int ReporterTurn::OthersWaiting(const CrashReporterArguments& inArguments) const
{
    return WaitingMarks(mFolder, inArguments.dumpPath).size();
}

void ReporterTurn::HandOn(const char* inArgv0, const CrashReporterArguments& inArguments)
{
    while (mLock >= 0) {
        const QStringList next = OldestWaiting(mFolder, inArguments.dumpPath);
        if (next.isEmpty()) {
            // A reporter that found the lock taken had marked its dump before: look once more.
            Unlock();
            if (WaitingMarks(mFolder, inArguments.dumpPath).isEmpty() || TryLock() != LockTry::Taken)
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
        fcntl(mLock, F_SETFD, 0);
        setenv(kTurnVariable, QByteArray::number(mLock).constData(), 1);
        execv("/proc/self/exe", arguments.data());
        // Not started: the dump keeps waiting for the next reporter.
        unsetenv(kTurnVariable);
        fcntl(mLock, F_SETFD, FD_CLOEXEC);
        return;
    }
}

ReporterTurn::LockTry ReporterTurn::TryLock()
{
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
    mLock = lock;
    const QByteArray process = QByteArray::number(qlonglong(getpid())) + '\n';
    if (ftruncate(mLock, 0) != 0 || pwrite(mLock, process.constData(), size_t(process.size()), 0) < 0) {
        // only later reporters' outcomes name the holder
    }
    return LockTry::Taken;
}

void ReporterTurn::Unlock()
{
    if (mLock >= 0)
        close(mLock);
    mLock = -1;
}
