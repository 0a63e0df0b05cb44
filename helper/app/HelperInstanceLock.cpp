#include "helper/app/HelperInstanceLock.h"

#include "helper/crashsettings/HelperLogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The lock this process holds, for RecordAddress from the server thread.
std::atomic<HelperInstanceLock*> sHeldLock{nullptr};

constexpr int kLongestHolderText = 512;

QString ReadHolder(int file)
{
    char theText[kLongestHolderText];
    const ssize_t theCount = pread(file, theText, sizeof theText, 0);
    if (theCount <= 0)
        return QString();
    // Whatever is there is shown on one line only.
    QString theHolder = QString::fromUtf8(theText, static_cast<int>(theCount)).simplified();
    for (QChar& c : theHolder)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return theHolder;
}

}  // namespace

QString HelperInstanceLock::DefaultFile()
{
    return HelperDataFolder() + QStringLiteral("/instance.lock");
}

HelperInstanceLock::HelperInstanceLock(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    mFile = open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mFile < 0) {
        mProblem = QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (flock(mFile, LOCK_EX | LOCK_NB) != 0) {
        mTakenByAnother = errno == EWOULDBLOCK;
        if (mTakenByAnother)
            mHolder = ReadHolder(mFile);
        else
            mProblem = QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
        close(mFile);
        mFile = -1;
        return;
    }
    WriteHolder(QString());
    sHeldLock = this;
}

HelperInstanceLock::~HelperInstanceLock()
{
    HelperInstanceLock* theThis = this;
    sHeldLock.compare_exchange_strong(theThis, nullptr);
    if (mFile >= 0)
        close(mFile);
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
        theLine += QStringLiteral(" (process %1)").arg(theProcess);
    theLine +=
        theAddress.isEmpty() ? QStringLiteral(", not serving yet") : QStringLiteral(" at ") + theAddress;
    return theLine;
}

void HelperInstanceLock::RecordAddress(const QString& address)
{
    if (HelperInstanceLock* theLock = sHeldLock.load())
        theLock->WriteHolder(address);
}

void HelperInstanceLock::WriteHolder(const QString& address)
{
    QByteArray theText = QByteArray::number(static_cast<qlonglong>(getpid()));
    if (!address.isEmpty())
        theText += ' ' + address.toUtf8();
    theText += '\n';
    // Readers read from the start and stop at the end: a shorter text leaves nothing of a longer one.
    if (ftruncate(mFile, 0) == 0)
        (void)!pwrite(mFile, theText.constData(), static_cast<size_t>(theText.size()), 0);
}
