/*
 * Shared helpers for the file tests. RecordingHandler is a FileHandler that stores each log line
 * with a level and records retry pauses instead of waiting. Folder wraps a TemporaryFolder and
 * gives its paths as QString. Free functions create, read and list items, set and clear the
 * immutable flag, and read and write the resource-fork attribute. KilledCopyOf and HiddenCopiesOf
 * work with the hidden copy names that travok::hidden::PartName builds.
 */
#include "helper/tests/files/FileTestSupport.h"

#include "base/HiddenSiblings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdlib>

namespace filetests {

RecordingHandler::RecordingHandler()
{
    // Each requested pause is appended to pauses in milliseconds, so tests can check how many
    // retries waited and for how long.
    setSleeper([this](unsigned long inMilliseconds) { pauses.push_back(inMilliseconds); });
}

void RecordingHandler::logError(const QString& inMessage, const QString& inContext)
{
    // Errors are stored with level -2, so messages(-2) returns the error texts that tests join
    // into failure output.
    lines.push_back({-2, inMessage, inContext});
}

void RecordingHandler::logWarning(const QString& inMessage, const QString& inContext)
{
    lines.push_back({-1, inMessage, inContext});
}

void RecordingHandler::logDetail(const QString& inMessage, const QString& inContext)
{
    lines.push_back({3, inMessage, inContext});
}

// Matches the level exactly and keeps record order; with no matching lines the result is an empty
// list.
QStringList RecordingHandler::messages(int inLevel) const
{
    QStringList result;
    for (const Line& line : lines)
        if (line.level == inLevel)
            result << line.message;
    return result;
}

Folder::Folder(const std::string& inPrefix) : mFolder(inPrefix) {}

QString Folder::path() const
{
    return QString::fromStdString(mFolder.Path());
}

QString Folder::file(const QString& inName) const
{
    // Joins with one slash and no normalisation, so file("d/keep.txt") reaches into a subfolder
    // and file("dl/") keeps its trailing slash.
    return path() + QLatin1Char('/') + inName;
}

// Returns null when either stat fails or when /dev/shm has the same device as inThan, because a
// folder there would not be on a second file system.
std::unique_ptr<Folder> FolderOnOtherFileSystem(const QString& inThan)
{
    struct stat shm;
    struct stat other;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(inThan).constData(), &other) != 0
        || shm.st_dev == other.st_dev)
        return nullptr;
    // TMPDIR points at /dev/shm only while the Folder is constructed. Afterwards the previous
    // value is restored, or the variable is unset when it was unset before, so later temporary
    // folders are not affected.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/dev/shm");
    auto folder = std::make_unique<Folder>("travok-other-fs");
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    return folder;
}

void WriteFile(const QString& inPath, const QByteArray& inBytes)
{
    QFile file(inPath);
    // A fatal assertion here returns only from WriteFile; the calling test keeps running, with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << inPath.toStdString();
    ASSERT_EQ(file.write(inBytes), inBytes.size());
}

QByteArray ReadFile(const QString& inPath)
{
    QFile file(inPath);
    // An unopenable file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MakeFolder(const QString& inPath)
{
    // mkpath creates missing parents and also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(inPath)) << inPath.toStdString();
}

namespace {

bool SetImmutableFlag(const QString& inPath, bool inSet)
{
    // O_NONBLOCK keeps the open from blocking on a FIFO.
    const int descriptor = ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // Reads the current flags first so that only FS_IMMUTABLE_FL changes and the other flags are
    // written back as they were. A failed open or a failed ioctl gives false.
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = inSet ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

}  // namespace

ImmutableItem::ImmutableItem(const QString& inPath) : mPath(inPath), mSet(SetImmutableFlag(inPath, true)) {}

ImmutableItem::~ImmutableItem()
{
    // The flag is cleared only if this object set it.
    if (mSet)
        SetImmutableFlag(mPath, false);
}

bool HasImmutableFlag(const QString& inFolder)
{
    const QString probe = inFolder + QStringLiteral("/.immutable-probe");
    WriteFile(probe, QByteArray());
    // The temporary ImmutableItem is destroyed at the end of this statement, which clears the flag
    // before the probe is removed on the next line.
    const bool supported = ImmutableItem(probe).isSet();
    QFile::remove(probe);
    return supported;
}

void ClearImmutableFlags(const QString& inFolder)
{
    QDirIterator walk(inFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    // Hidden and System entries are included so the walk also reaches dotfiles and broken links.
    // Each item's failure is ignored.
    while (walk.hasNext())
        SetImmutableFlag(walk.next(), false);
}

bool SetResourceFork(const QString& inPath, int inSize)
{
    // The attribute value is inSize bytes of 'r'; for example, 30 gives 30 'r' bytes.
    const QByteArray fork(inSize, 'r');
    return ::setxattr(QFile::encodeName(inPath).constData(), "user.com.apple.ResourceFork", fork.constData(),
                      size_t(fork.size()), 0)
           == 0;
}

QByteArray ResourceFork(const QString& inPath)
{
    // Reads at most 4096 bytes. A larger attribute makes getxattr fail, which gives an empty
    // array, the same result as an absent attribute.
    QByteArray fork(4096, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(inPath).constData(), "user.com.apple.ResourceFork",
                                    fork.data(), size_t(fork.size()));
    return size < 0 ? QByteArray() : fork.left(int(size));
}

QStringList Names(const QString& inFolder)
{
    // Sorting by name makes the list comparable with a literal QStringList.
    return QDir(inFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
}

QString KilledCopyOf(const QString& inName)
{
    // The child exits at once and waitpid reaps it, so the PID in the returned name belongs to a
    // process that has already ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return QFile::decodeName(QByteArray::fromStdString(
        travok::hidden::PartName(QFile::encodeName(inName).toStdString(), "copying", 0, child)));
}

QStringList HiddenCopiesOf(const QString& inFolder, const QString& inName)
{
    QStringList copies;
    // Matches by prefix only, so names with any process number and counter are included.
    for (const QString& name : Names(inFolder))
        if (name.startsWith("." + inName + ".copying-"))
            copies << name;
    return copies;
}

}  // namespace filetests
