#include "network/support/ProcessLogWriter.h"

#include "base/BrokenPipeSignalHold.h"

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
const QString kLogHasOtherNames = QStringLiteral("it has other names: hard links");
const QString kLogIsOthers = QStringLiteral("it is a file of another user");
const QString kLinkLeadsNowhere = QStringLiteral("it is a symbolic link that leads to no file");
const QString kPipeWithoutReader = QStringLiteral("it is a named pipe that nobody reads");

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The opened entry when it can be the log: a regular file of the user's with no other name (a hard
// link's other file would take the lines and be emptied at the log's limit), made readable by its
// owner only as a new one is; or a character device or a pipe, written without waiting (an
// operator's redirect: /dev/stderr, a terminal, a pipe to a reader). Else -1 and why not.
int KeepUsableLog(int fd, bool& outRegular, QString& outProblem)
{
    struct stat status = {};
    outRegular = false;
    if (fstat(fd, &status) != 0) {
        outProblem = SystemErrorText(errno);
    } else if (S_ISREG(status.st_mode)) {
        if (status.st_uid != ::geteuid())
            outProblem = kLogIsOthers;
        else if (status.st_nlink > 1)
            outProblem = kLogHasOtherNames;
        else if (fchmod(fd, 0600) != 0)
            outProblem = SystemErrorText(errno);
        else
            outRegular = true;
    } else if (!S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        outProblem = kLogIsNoRegularFile;
    }
    if (!outProblem.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Why an open of the log (or where its link leads) failed: a pipe opened without waiting fails when
// nobody reads it.
QString OpenFailure(int error, bool throughLink)
{
    if (error == ENXIO)
        return kPipeWithoutReader;
    if (error == ENOENT && throughLink)
        return kLinkLeadsNowhere;
    return SystemErrorText(error);
}

// The existing entry is looked at before it is opened, and opened through the place looked at, so
// that nothing put there meanwhile is opened instead; a symbolic link is followed (never to make a
// file where it leads), and what it leads to judged once it is open. A pipe is opened without
// waiting for a reader, which would hold the helper for ever.
int OpenExistingLog(const QByteArray& path, int flags, bool& outRegular, QString& outProblem)
{
    const int place = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (place < 0) {
        outProblem = SystemErrorText(errno);
        return -1;
    }
    struct stat status = {};
    int fd = -1;
    if (fstat(place, &status) != 0) {
        outProblem = SystemErrorText(errno);
    } else if (S_ISLNK(status.st_mode)) {
        if ((fd = ::open(path.constData(), flags)) < 0)
            outProblem = OpenFailure(errno, true);
    } else if (S_ISSOCK(status.st_mode) || S_ISBLK(status.st_mode)) {
        outProblem = kLogIsNoRegularFile;
    } else if ((fd = ::open(("/proc/self/fd/" + std::to_string(place)).c_str(), flags)) < 0) {
        outProblem = OpenFailure(errno, false);
    }
    ::close(place);
    return fd < 0 ? -1 : KeepUsableLog(fd, outRegular, outProblem);
}

// Opens the log to append, making it when it is missing; -1 and why not otherwise. The log may hold
// paths and server answers: readable by its owner only.
int OpenLogFile(const QByteArray& path, bool& outRegular, QString& outProblem)
{
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.constData(), kAppend | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        outRegular = true;
        return fd;
    }
    if (errno == EEXIST)
        return OpenExistingLog(path, kAppend, outRegular, outProblem);
    outProblem = SystemErrorText(errno);
    return -1;
}

enum class LineWrite { Written, Dropped, LogGone };

// Writes the whole line. A line that a full pipe or device (or a full disk) cannot take at once is
// dropped rather than waited for; LogGone when its pipe's reader went away.
LineWrite WriteLine(int fd, const QByteArray& line)
{
    const travok::BrokenPipeSignalHold hold;
    for (qsizetype written = 0; written < line.size();) {
        const ssize_t part =
            ::write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            return part < 0 && errno == EPIPE ? LineWrite::LogGone : LineWrite::Dropped;
        written += part;
    }
    return LineWrite::Written;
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

ProcessLogWriter::~ProcessLogWriter()
{
    if (mFd >= 0)
        ::close(mFd);
}

void ProcessLogWriter::LogInfo(const QString& message, const QString& argument)
{
    Write(QStringLiteral("INFO"), message, argument);
}

void ProcessLogWriter::LogWarning(const QString& message, const QString& argument)
{
    Write(QStringLiteral("WARNING"), message, argument);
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

bool ProcessLogWriter::Write(const QString& level, const QString& message, const QString& argument)
{
    const QByteArray line = FormatLine(level, message, argument);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFd < 0 && !OpenFileLocked())
        return false;
    const LineWrite written = WriteLine(mFd, line);
    if (written == LineWrite::LogGone) {
        // Nobody reads the pipe any more: the next line opens it again.
        ::close(mFd);
        mFd = -1;
    }
    if (++mLineCount % kLinesBetweenSizeChecks == 0)
        TruncateIfNeededLocked();
    return written == LineWrite::Written;
}

void ProcessLogWriter::TruncateIfNeeded()
{
    std::lock_guard<std::mutex> lock(mMutex);
    TruncateIfNeededLocked();
}

void ProcessLogWriter::TruncateIfNeededLocked()
{
    // A device or a pipe is no file to empty.
    struct stat status = {};
    if (mFd >= 0 && mRegular && fstat(mFd, &status) == 0 && status.st_size > mLimit)
        ftruncate(mFd, 0);
}

QString ProcessLogWriter::FilePath() const
{
    return QDir(mFolder).absoluteFilePath(mFileName);
}

QString ProcessLogWriter::OpenProblem()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFd < 0)
        OpenFileLocked();
    return mFd >= 0 ? QString() : mOpenProblem;
}

bool ProcessLogWriter::OpenFileLocked()
{
    if (!QDir().mkpath(mFolder)) {
        mOpenProblem = QStringLiteral("its folder %1 cannot be made").arg(mFolder);
        return false;
    }
    mOpenProblem.clear();
    mFd = OpenLogFile(QFile::encodeName(FilePath()), mRegular, mOpenProblem);
    return mFd >= 0;
}

}  // namespace TravokCommunication
