#include "helper/app/HelperInstanceLock.h"

#include "base/SharedFileSystems.h"
#include "base/ThreadSignalStack.h"
#include "helper/jobs/JobFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

// The lock this process holds, for RecordAddress from the server thread.
std::atomic<HelperInstanceLock*> sHeldLock{nullptr};

constexpr int kLongestHolderText = 512;

// What the holder wrote: "<process id> [<address>]" on its first line, the machine it runs on on the
// second.
struct HolderRecord {
    QString holder;
    QString machine;
};

HolderRecord ReadHolder(int file)
{
    char theText[kLongestHolderText];
    const ssize_t theCount = pread(file, theText, sizeof theText, 0);
    if (theCount <= 0)
        return HolderRecord();
    const QString theRecord = QString::fromUtf8(theText, static_cast<int>(theCount));
    const int theLineEnd = theRecord.indexOf(QLatin1Char('\n'));
    // Whatever is there is shown on one line only.
    QString theHolder = theRecord.left(theLineEnd).simplified();
    for (QChar& c : theHolder)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return {theHolder, theLineEnd < 0 ? QString() : theRecord.mid(theLineEnd + 1).trimmed()};
}

// The machine and the processes this one sees: a process elsewhere, or in another PID namespace, is none
// of them.
QString ThisMachine()
{
    QFile theBoot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QString theBootID =
        theBoot.open(QIODevice::ReadOnly) ? QString::fromLatin1(theBoot.readAll()).trimmed() : QString();
    char theNamespace[64] = {};
    const ssize_t theLength = readlink("/proc/self/ns/pid", theNamespace, sizeof theNamespace - 1);
    return theBootID + QLatin1Char(' ')
           + QString::fromLatin1(theNamespace, theLength > 0 ? int(theLength) : 0);
}

bool ProcessRuns(pid_t process)
{
    return process > 0 && (kill(process, 0) == 0 || errno == EPERM);
}

// Why the file opened or failed to open as it did is no lock file; empty when it is one.
QString LockFileProblem(int file, int openError)
{
    if (file < 0) {
        // O_NOFOLLOW refuses a link as the last part with ELOOP.
        if (openError == ELOOP)
            return QStringLiteral("it is a symbolic link");
        if (openError == EISDIR)
            return QStringLiteral("it is a folder");
        return QString::fromLocal8Bit(std::strerror(openError));
    }
    struct stat status = {};
    if (fstat(file, &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return S_ISREG(status.st_mode) ? QString() : QStringLiteral("it is no regular file");
}

// Whatever stands at the path, a dangling link too.
bool LockFileExists(const QByteArray& path)
{
    struct stat status = {};
    return lstat(path.constData(), &status) == 0;
}

// Why the folder of the lock file is no folder to keep it in; empty when it is one.
QString LockFolderProblem(const QString& folder)
{
    const QFileInfo theFolder(folder);
    if (theFolder.isDir())
        return QString();
    if (theFolder.isSymLink())
        return QStringLiteral("it is a symbolic link that leads to no folder");
    if (theFolder.exists())
        return QStringLiteral("it is no folder");
    return QStringLiteral("it cannot be made");
}

// Why the folder of the lock file cannot be written (a read-only mount, a mode that keeps the user
// out); empty when it can. The start clears and makes the download folder in it.
QString LockFolderWriteProblem(const QString& folder)
{
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return QString();
    return QStringLiteral("it cannot be written: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString HelperInstanceLock::FileFor(const QString& downloadFolder)
{
    const QFileInfo theFolder(QDir::cleanPath(downloadFolder));
    return theFolder.absolutePath() + QStringLiteral("/.") + theFolder.fileName() + QStringLiteral(".lock");
}

QString HelperInstanceLock::DefaultFile()
{
    return FileFor(JobFolders::DownloadFolder());
}

HelperInstanceLock::HelperInstanceLock(const QString& file)
{
    const QString theFolder = QFileInfo(file).absolutePath();
    QDir().mkpath(theFolder);
    // The lock file would fail to open there too, but the folder is what must be mended.
    const QString theFolderProblem = LockFolderProblem(theFolder);
    if (!theFolderProblem.isEmpty()) {
        RefuseFolder(theFolder, theFolderProblem);
        return;
    }
    // Not blocking: something other than a file in its place must not hold the start.
    const QByteArray thePath = QFile::encodeName(file);
    mFile =
        open(thePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    const int theOpenError = errno;
    if (mFile < 0) {
        // A lock file that is not there yet could not be made, and one that is there cannot be
        // written in a folder that cannot be (a read-only mount): the folder is what must be mended.
        const QString theWriteProblem = LockFileExists(thePath)
                                            ? LockFolderWriteProblem(theFolder)
                                            : QStringLiteral("it cannot be written: %1")
                                                  .arg(QString::fromLocal8Bit(std::strerror(theOpenError)));
        if (!theWriteProblem.isEmpty()) {
            RefuseFolder(theFolder, theWriteProblem);
            return;
        }
    }
    const QString theProblem = LockFileProblem(mFile, theOpenError);
    if (!theProblem.isEmpty()) {
        Refuse(file, theProblem, mFile < 0 && theOpenError == EISDIR);
        return;
    }
    if (flock(mFile, LOCK_EX | LOCK_NB) != 0) {
        mTakenByAnother = errno == EWOULDBLOCK;
        if (mTakenByAnother) {
            mHolder = ReadHolder(mFile).holder;
            close(mFile);
            mFile = -1;
        } else {
            Refuse(file, QString::fromLocal8Bit(std::strerror(errno)), false);
        }
        return;
    }
    if (HeldUnseen()) {
        mTakenByAnother = true;
        close(mFile);
        mFile = -1;
        return;
    }
    // An earlier start made the lock file: the folder may have become one that cannot be written since,
    // where no download folder can be cleared or made.
    const QString theWriteProblem = LockFolderWriteProblem(theFolder);
    if (!theWriteProblem.isEmpty()) {
        close(mFile);
        mFile = -1;
        RefuseFolder(theFolder, theWriteProblem);
        return;
    }
    WriteHolder(QString());
    sHeldLock = this;
    if (travok::shared::MayBeSharedWithOtherMachines(mFile))
        StartBeating();
}

bool HelperInstanceLock::HeldUnseen()
{
    if (!travok::shared::MayBeSharedWithOtherMachines(mFile))
        return false;
    const HolderRecord theRecord = ReadHolder(mFile);
    const pid_t theProcess = static_cast<pid_t>(theRecord.holder.section(QLatin1Char(' '), 0, 0).toLong());
    struct stat theStatus = {};
    bool theHeld = false;
    if (theRecord.machine == ThisMachine())
        theHeld = theProcess != getpid() && ProcessRuns(theProcess);
    else if (!theRecord.holder.isEmpty() && fstat(mFile, &theStatus) == 0)
        theHeld = theStatus.st_mtime + kHeldSeconds > time(nullptr);
    if (theHeld) {
        mHolder = theRecord.holder;
        mElsewhere = theRecord.machine != ThisMachine();
    }
    return theHeld;
}

void HelperInstanceLock::StartBeating()
{
    mBeat = std::thread([this] {
        travok::ThreadSignalStack theSignalStack;
        std::unique_lock<std::mutex> theLock(mWriting);
        while (!mBeatWake.wait_for(theLock, std::chrono::seconds(kBeatSeconds), [this] { return mStopping; }))
            WriteRecord();
    });
}

HelperInstanceLock::~HelperInstanceLock()
{
    HelperInstanceLock* theThis = this;
    sHeldLock.compare_exchange_strong(theThis, nullptr);
    if (mBeat.joinable()) {
        {
            const std::lock_guard<std::mutex> theLock(mWriting);
            mStopping = true;
        }
        mBeatWake.notify_all();
        mBeat.join();
    }
    if (mFile >= 0) {
        // A start elsewhere, which sees neither this lock nor this process, need not wait for the line to
        // age.
        (void)!ftruncate(mFile, 0);
        close(mFile);
    }
}

QString HelperInstanceLock::RunningHelperLine() const
{
    if (!mTakenByAnother)
        return QString();
    const int theSpace = mHolder.indexOf(QLatin1Char(' '));
    const QString theProcess = theSpace < 0 ? mHolder : mHolder.left(theSpace);
    const QString theAddress = theSpace < 0 ? QString() : mHolder.mid(theSpace + 1);
    QString theLine = QStringLiteral("Travok_Helper already runs for this user");
    if (!theProcess.isEmpty())
        theLine += (mElsewhere ? QStringLiteral(" (process %1 on another machine)")
                               : QStringLiteral(" (process %1)"))
                       .arg(theProcess);
    theLine +=
        theAddress.isEmpty() ? QStringLiteral(", not serving yet") : QStringLiteral(" at ") + theAddress;
    return theLine;
}

void HelperInstanceLock::RecordAddress(const QString& address)
{
    if (HelperInstanceLock* theLock = sHeldLock.load())
        theLock->WriteHolder(address);
}

void HelperInstanceLock::Refuse(const QString& file, const QString& reason, bool isFolder)
{
    if (mFile >= 0)
        close(mFile);
    mFile = -1;
    // A folder is nothing to remove as a file: it may hold what the user wants to keep.
    const QString theRemedy = isFolder ? QStringLiteral("Move that folder away")
                                       : QStringLiteral("Remove that file, or make it a file you may write");
    mProblem = QStringLiteral(
                   "Travok_Helper does not start: it cannot lock %1 (%2), which keeps a second "
                   "helper from clearing the download folder beside it. Nothing there was "
                   "touched. %3, then start Travok_Helper again.")
                   .arg(file, reason, theRemedy);
}

void HelperInstanceLock::RefuseFolder(const QString& folder, const QString& reason)
{
    mProblem = QStringLiteral(
                   "Travok_Helper does not start: %1, the folder of its download folder, cannot be used "
                   "(%2). Nothing there was touched. Make it a folder you may write, then start "
                   "Travok_Helper again.")
                   .arg(folder, reason);
}

void HelperInstanceLock::WriteHolder(const QString& address)
{
    const std::lock_guard<std::mutex> theLock(mWriting);
    mAddress = address;
    WriteRecord();
}

void HelperInstanceLock::WriteRecord()
{
    QByteArray theText = QByteArray::number(static_cast<qlonglong>(getpid()));
    if (!mAddress.isEmpty())
        theText += ' ' + mAddress.toUtf8();
    theText += '\n' + ThisMachine().toUtf8() + '\n';
    // Readers read from the start and stop at the end: a shorter text leaves nothing of a longer one. The
    // text is never empty meanwhile, which a start elsewhere would take for a free lock.
    if (pwrite(mFile, theText.constData(), static_cast<size_t>(theText.size()), 0) == theText.size())
        (void)!ftruncate(mFile, theText.size());
}
