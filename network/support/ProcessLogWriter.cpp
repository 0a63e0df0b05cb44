#include "network/support/ProcessLogWriter.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace TravokCommunication {

namespace {

constexpr qint64 kDefaultLimit = 10 * 1024 * 1024;
constexpr qint32 kLinesBetweenSizeChecks = 500;
const QString kLogIsNoRegularFile = QStringLiteral("it is no regular file");
const QString kLogIsSymbolicLink = QStringLiteral("it is a symbolic link");
const QString kLogHasOtherNames = QStringLiteral("it has other names: hard links");

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The opened log when it has no other name, made readable by its owner only as a new one is (it may
// have been made otherwise); else -1 and why not.
int KeepOwnPrivateFile(int fd, QString& outProblem)
{
    struct stat status = {};
    if (fstat(fd, &status) != 0)
        outProblem = SystemErrorText(errno);
    else if (status.st_nlink > 1)
        outProblem = kLogHasOtherNames;
    else if (fchmod(fd, 0600) != 0)
        outProblem = SystemErrorText(errno);
    else
        return fd;
    ::close(fd);
    return -1;
}

// Only a regular file is taken, and it is looked at before it is opened: a pipe in its place would
// hold the helper for ever (its open waits for a reader), a device would take the lines (a folder
// fails to open, and says so). It is opened through the place looked at, so that nothing put there
// meanwhile is opened instead. A file of more names (hard links) is another file's content too, which
// the log's emptying at its limit would lose.
int OpenExistingRegularFile(const QByteArray& path, int flags, QString& outProblem)
{
    const int place = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (place < 0) {
        outProblem = SystemErrorText(errno);
        return -1;
    }
    struct stat status = {};
    int fd = -1;
    if (fstat(place, &status) != 0)
        outProblem = SystemErrorText(errno);
    else if (S_ISLNK(status.st_mode))
        outProblem = kLogIsSymbolicLink;
    else if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        outProblem = kLogIsNoRegularFile;
    else if ((fd = ::open(("/proc/self/fd/" + std::to_string(place)).c_str(), flags)) < 0)
        outProblem = SystemErrorText(errno);
    ::close(place);
    return fd < 0 ? -1 : KeepOwnPrivateFile(fd, outProblem);
}

// Opens the log to append, making it when it is missing; -1 and why not otherwise. The log may hold
// paths and server answers: readable by its owner only.
int OpenLogFile(const QByteArray& path, QString& outProblem)
{
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(path.constData(), kAppend | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0)
        return fd;
    if (errno == EEXIST)
        return OpenExistingRegularFile(path, kAppend, outProblem);
    outProblem = SystemErrorText(errno);
    return -1;
}

// A line must stay one line whatever the message carries (request data reaches the log):
// the text ends at a NUL, CR and LF are written as the escapes \r and \n.
QString OneLine(const QString& text)
{
    QString line = text.left(text.indexOf(QChar(0)));
    line.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return line;
}

// "yyyy-MM-dd hh:mm:ss.zzz" in local time. Not through QDateTime: its local-time conversion
// gives an invalid (empty) time now and then when several threads log at once.
QString LocalTimestamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return QString::fromLatin1(text);
}

QByteArray FormatLine(const QString& level, const QString& message, const QString& argument)
{
    QString line = LocalTimestamp();
    line += QStringLiteral(" [%1] ").arg(level);
    line += OneLine(argument.isEmpty() ? message : message.arg(argument));
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    return bytes;
}

}  // namespace

ProcessLogWriter::ProcessLogWriter(const QString& folder, quint32 sizeInMiB, const QString& fileName)
    // 64 bits: any size the setting can hold gives a limit without overflow.
    : mLimit(sizeInMiB == 0 ? kDefaultLimit : qint64(sizeInMiB) << 20),
      mDebugEnabled(sizeInMiB != 0),
      mFolder(folder),
      mFileName(fileName)
{}

ProcessLogWriter::~ProcessLogWriter() = default;

void ProcessLogWriter::LogInfo(const QString& message, const QString& argument)
{
    Write(QStringLiteral("INFO"), message, argument);
}

void ProcessLogWriter::LogError(const QString& message, const QString& argument)
{
    Write(QStringLiteral("ERROR"), message, argument);
}

void ProcessLogWriter::LogDebug(const QString& message, const QString& argument)
{
    if (mDebugEnabled)
        Write(QStringLiteral("DEBUG"), message, argument);
}

void ProcessLogWriter::Write(const QString& level, const QString& message, const QString& argument)
{
    const QByteArray line = FormatLine(level, message, argument);
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFile && !OpenFileLocked())
        return;
    mFile->write(line);
    mFile->flush();
    if (++mLineCount % kLinesBetweenSizeChecks == 0)
        TruncateIfNeededLocked();
}

void ProcessLogWriter::TruncateIfNeeded()
{
    std::lock_guard<std::mutex> lock(mMutex);
    TruncateIfNeededLocked();
}

void ProcessLogWriter::TruncateIfNeededLocked()
{
    if (mFile && mFile->size() > mLimit)
        mFile->resize(0);
}

QString ProcessLogWriter::FilePath() const
{
    return QDir(mFolder).absoluteFilePath(mFileName);
}

QString ProcessLogWriter::OpenProblem()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFile)
        OpenFileLocked();
    return mFile ? QString() : mOpenProblem;
}

bool ProcessLogWriter::OpenFileLocked()
{
    mFile.reset();
    if (!QDir().mkpath(mFolder)) {
        mOpenProblem = QStringLiteral("its folder %1 cannot be made").arg(mFolder);
        return false;
    }
    const int fd = OpenLogFile(QFile::encodeName(FilePath()), mOpenProblem);
    if (fd < 0)
        return false;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    mFile = std::move(file);
    return true;
}

}  // namespace TravokCommunication
