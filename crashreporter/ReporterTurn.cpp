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

// The oldest waiting dump's command line (program name, dump path, build, version), its mark taken
// away; empty when none waits. Marks of dumps that are gone, or that cannot be read, are dropped.
QStringList TakeOldestWaiting(const QString& inFolder)
{
    const QFileInfoList marks = QDir(inFolder).entryInfoList(
        {QStringLiteral("*.dmp") + QLatin1String(kDumpWaitingSuffix)},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& mark : marks) {
        QFile file(mark.absoluteFilePath());
        const QStringList lines = file.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                      : QStringList();
        file.close();
        if (!file.remove())
            continue;  // another reporter took it
        const QString dump = mark.absoluteFilePath().chopped(int(sizeof kDumpWaitingSuffix) - 1);
        if (lines.size() == 3 && QFileInfo::exists(dump))
            return {lines[0], dump, lines[1], lines[2]};
    }
    return {};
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

bool AnyWaiting(const QString& inFolder)
{
    return !QDir(inFolder)
                .entryList({QStringLiteral("*.dmp") + QLatin1String(kDumpWaitingSuffix)},
                           QDir::Files | QDir::Hidden)
                .isEmpty();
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
    if (marked)
        QFile::remove(WaitingMarkPath(inArguments.dumpPath));
    return Turn::Taken;
}

void ReporterTurn::KeepWaiting(const CrashReporterArguments& inArguments)
{
    if (mHandedOn)
        MarkWaiting(inArguments);
}

void ReporterTurn::HandOn(const char* inArgv0)
{
    while (mLock >= 0) {
        const QStringList next = TakeOldestWaiting(mFolder);
        if (next.isEmpty()) {
            // A reporter that found the lock taken had marked its dump before: look once more.
            Unlock();
            if (!AnyWaiting(mFolder) || TryLock() != LockTry::Taken)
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
        // Not started: the dump stays, its mark gone; the next reporter's turn comes with the next crash.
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
