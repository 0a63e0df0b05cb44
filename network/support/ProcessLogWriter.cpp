#include "network/support/ProcessLogWriter.h"

#include "base/BrokenPipeSignalHold.h"
#include "base/TerminalStopSignalHold.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace TravokCommunication {

namespace {

using LogKind = ProcessLogWriter::Kind;

constexpr qint64 kDefaultLimit = 10 * 1024 * 1024;
constexpr qint32 kLinesBetweenSizeChecks = 500;
const QString kLogIsNoRegularFile = QStringLiteral("it is no regular file");
const QString kLogHasOtherNames = QStringLiteral("it has other names: hard links");
const QString kLogIsOthers = QStringLiteral("it is a file of another user");
const QString kLinkLeadsNowhere = QStringLiteral("it is a symbolic link that leads to no file");
const QString kPipeWithoutReader = QStringLiteral("it is a named pipe that nobody reads");
const QString kLinkToAnotherDescriptor = QStringLiteral(
    "it is a link to the program's descriptor %1, which is none of its standard input, output and error");
const QString kLinkToAReadOnlyDescriptor =
    QStringLiteral("it is a link to the program's descriptor %1, which is open for reading only");

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The opened entry when it can be the log: a regular file of the user's with no other name (a hard
// link's other file would take the lines and be emptied at the log's limit), made readable by its
// owner only as a new one is; or a character device or a pipe, written without waiting (an
// operator's redirect: a terminal, a pipe to a reader). Else -1 and why not.
int KeepUsableLog(int fd, LogKind& outKind, QString& outProblem)
{
    struct stat status = {};
    outKind = LogKind::Stream;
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
            outKind = LogKind::OwnFile;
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

// When one of the links that the path leads through is a link of /proc to an open file
// (/dev/stderr -> /proc/self/fd/2, /dev/fd/1), the number it names (-1 when it names none); else
// nothing. Such a path names whatever a process's output is, not a file of the log's own.
std::optional<int> DescriptorLinkOnTheWay(QByteArray path)
{
    // The system's own limit of links followed on one path.
    constexpr int kMostLinks = 40;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return std::nullopt;
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = path.left(slash > 0 ? slash : 1);
        struct statfs system = {};
        if (::statfs(folder.constData(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
            bool isNumber = false;
            const int descriptor = path.mid(slash + 1).toInt(&isNumber);
            return isNumber ? descriptor : -1;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) == sizeof target)
            return std::nullopt;
        path = target[0] == '/' ? QByteArray(target, length) : folder + '/' + QByteArray(target, length);
    }
    return std::nullopt;
}

// The log through a link to an open file (an operator's redirect to /dev/stderr, which may be the
// session's journal, a file that the whole session writes, a terminal): written as the program's own
// lines there are, never made private, never emptied. The program's own output through its own
// descriptor, whatever it is: the lines then stand where its other lines go, and nothing is opened by
// name (a socket cannot be; a pipe or terminal that root made, as a supervisor that drops to the user
// does, the user may not). What the link names otherwise (another process's output) through an open
// of its own, as a device is. Only a standard descriptor is such an output: any other of the program's
// is its own business (a lock file, an internal pipe). Else -1 and why not.
int OpenSharedOutput(const QByteArray& path, int descriptor, int flags, LogKind& outKind, QString& outProblem)
{
    if (descriptor > STDERR_FILENO) {
        outProblem = kLinkToAnotherDescriptor.arg(descriptor);
        return -1;
    }
    // O_PATH: also a socket, and nothing of what it leads to runs.
    const int place = ::open(path.constData(), O_PATH | O_CLOEXEC);
    struct stat target = {};
    if (place < 0 || fstat(place, &target) != 0) {
        outProblem = OpenFailure(errno, true);
        if (place >= 0)
            ::close(place);
        return -1;
    }
    ::close(place);
    struct stat own = {};
    const bool ownDescriptor = descriptor >= 0 && fstat(descriptor, &own) == 0 && own.st_dev == target.st_dev
                               && own.st_ino == target.st_ino;
    const bool stream = S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode);
    if (!stream && !S_ISREG(target.st_mode) && !S_ISSOCK(target.st_mode)) {
        outProblem = kLogIsNoRegularFile;
        return -1;
    }
    if (ownDescriptor) {
        // A file given as the program's input (or with "1<") would drop every line unsaid.
        if ((fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            outProblem = kLinkToAReadOnlyDescriptor.arg(descriptor);
            return -1;
        }
        outKind = S_ISSOCK(target.st_mode) ? LogKind::Socket
                  : stream                 ? LogKind::SharedStream
                                           : LogKind::Shared;
        const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            outProblem = SystemErrorText(errno);
        return fd;
    }
    if (S_ISSOCK(target.st_mode)) {
        outProblem = kLogIsNoRegularFile;
        return -1;
    }
    outKind = stream ? LogKind::Stream : LogKind::Shared;
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        outProblem = OpenFailure(errno, true);
    return fd;
}

// The existing entry is looked at before it is opened, and opened through the place looked at, so
// that nothing put there meanwhile is opened instead; a symbolic link is followed (never to make a
// file where it leads), and what it leads to judged once it is open. A pipe is opened without
// waiting for a reader, which would hold the helper for ever.
int OpenExistingLog(const QByteArray& path, int flags, LogKind& outKind, QString& outProblem)
{
    const int place = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (place < 0) {
        outProblem = SystemErrorText(errno);
        return -1;
    }
    struct stat status = {};
    int fd = -1;
    std::optional<int> descriptorLink;
    if (fstat(place, &status) != 0) {
        outProblem = SystemErrorText(errno);
    } else if (S_ISLNK(status.st_mode) && (descriptorLink = DescriptorLinkOnTheWay(path))) {
        ::close(place);
        return OpenSharedOutput(path, *descriptorLink, flags, outKind, outProblem);
    } else if (S_ISLNK(status.st_mode)) {
        if ((fd = ::open(path.constData(), flags)) < 0)
            outProblem = OpenFailure(errno, true);
    } else if (S_ISSOCK(status.st_mode) || S_ISBLK(status.st_mode)) {
        outProblem = kLogIsNoRegularFile;
    } else if ((fd = ::open(("/proc/self/fd/" + std::to_string(place)).c_str(), flags)) < 0) {
        outProblem = OpenFailure(errno, false);
    }
    ::close(place);
    return fd < 0 ? -1 : KeepUsableLog(fd, outKind, outProblem);
}

// Opens the log to append, making it when it is missing; -1 and why not otherwise. The log may hold
// paths and server answers: readable by its owner only.
int OpenLogFile(const QByteArray& path, LogKind& outKind, QString& outProblem)
{
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.constData(), kAppend | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        outKind = LogKind::OwnFile;
        return fd;
    }
    if (errno == EEXIST)
        return OpenExistingLog(path, kAppend, outKind, outProblem);
    outProblem = SystemErrorText(errno);
    return -1;
}

enum class LineWrite { Written, Dropped, LogGone };

// How long a line longer than PIPE_BUF may wait for room, so that it goes whole or not at all: the
// rest of a line cut there would run into the next line written to that output.
constexpr int kLongLineWaitMilliseconds = 500;

// Whether the output takes bytes within the time (on an error too: the write then says what it is).
bool TakesBytesWithin(int fd, int milliseconds)
{
    pollfd writable = {fd, POLLOUT, 0};
    int ready = 0;
    while ((ready = ::poll(&writable, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

bool TakesBytesNow(int fd)
{
    return TakesBytesWithin(fd, 0);
}

bool IsPipe(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Whether the pipe takes the whole line now. The kernel fills a pipe page by page: the unread bytes
// may leave each of their pages half empty, and the last one may take none of the line. A line longer
// than an empty pipe holds waits for an empty one, and then for room for each part.
bool PipeHasRoomFor(int fd, size_t length)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    int unread = 0;
    if (capacity < 0 || ::ioctl(fd, FIONREAD, &unread) != 0)
        return false;
    const long room = ((capacity - 2L * unread) / page - 1) * page;
    return room >= long(length) || (unread == 0 && long(length) > (capacity / page - 1) * page);
}

bool PipeHasRoomWithin(int fd, size_t length, int milliseconds)
{
    constexpr int kStep = 10;
    for (int waited = 0; !PipeHasRoomFor(fd, length); waited += kStep) {
        if (waited >= milliseconds)
            return false;
        ::usleep(kStep * 1000);
    }
    return true;
}

// Writes the whole line. A line that a full pipe, device or socket (or a full disk) cannot take at
// once is dropped rather than waited for; LogGone when its reader went away. A socket shares its
// open description with the program's output: it is asked not to wait for this call alone. A pipe or
// terminal that it shares is written only where poll finds room, at most PIPE_BUF bytes at a time
// (what a pipe with room takes whole); a terminal whose reader hangs with less room left than that
// holds the write, as nothing tells a terminal's room. A line longer than PIPE_BUF goes to a pipe only
// once it has room for the whole line, waiting for that a while, and its parts to a terminal that
// took the first one wait for room as long: a line cut short would run into the next one. A terminal
// that stops its background writers lets the line through.
LineWrite WriteLine(int fd, LogKind kind, const QByteArray& line)
{
    const travok::BrokenPipeSignalHold hold;
    const travok::TerminalStopSignalHold terminalStop;
    const bool stream = kind == LogKind::SharedStream || kind == LogKind::Stream;
    if (stream && line.size() > PIPE_BUF && IsPipe(fd)
        && !PipeHasRoomWithin(fd, size_t(line.size()), kLongLineWaitMilliseconds))
        return LineWrite::Dropped;
    for (qsizetype written = 0; written < line.size();) {
        const char* const rest = line.constData() + written;
        size_t length = static_cast<size_t>(line.size() - written);
        if (kind == LogKind::SharedStream) {
            if (!TakesBytesWithin(fd, written == 0 ? 0 : kLongLineWaitMilliseconds))
                return LineWrite::Dropped;
            length = std::min<size_t>(length, PIPE_BUF);
        }
        const ssize_t part = kind == LogKind::Socket ? ::send(fd, rest, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                                     : ::write(fd, rest, length);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            return part < 0 && errno == EPIPE ? LineWrite::LogGone : LineWrite::Dropped;
        written += part;
    }
    return LineWrite::Written;
}

// A line must stay one line whatever the message carries (request data reaches the log): CR and LF
// are written as the escapes \r and \n, and a NUL (which would end the line for many a reader, and
// hide what follows it) as \x00.
QString OneLine(const QString& text)
{
    QString line = text;
    line.replace(QChar(0), QLatin1String("\\x00"));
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
    const LineWrite written = WriteLine(mFd, mKind, line);
    if (written == LineWrite::LogGone) {
        // Nobody reads the pipe any more: the next line opens it again.
        ::close(mFd);
        mFd = -1;
    }
    if (++mLineCount % kLinesBetweenSizeChecks == 0)
        TruncateIfNeededLocked();
    return written == LineWrite::Written;
}

bool ProcessLogWriter::LeadsNowhere()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFd >= 0 && IsNullDevice(mFd);
}

void ProcessLogWriter::TruncateIfNeeded()
{
    std::lock_guard<std::mutex> lock(mMutex);
    TruncateIfNeededLocked();
}

void ProcessLogWriter::TruncateIfNeededLocked()
{
    // Only the log's own file is emptied: not a device, a pipe or an output it shares.
    struct stat status = {};
    if (mFd >= 0 && mKind == LogKind::OwnFile && fstat(mFd, &status) == 0 && status.st_size > mLimit)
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
    mFd = OpenLogFile(QFile::encodeName(FilePath()), mKind, mOpenProblem);
    return mFd >= 0;
}

bool IsNullDevice(int fd)
{
    struct stat output = {};
    struct stat nothing = {};
    return fstat(fd, &output) == 0 && stat("/dev/null", &nothing) == 0 && S_ISCHR(output.st_mode)
           && output.st_rdev == nothing.st_rdev;
}

}  // namespace TravokCommunication
