#include "helper/files/MacFileHelpers.h"

#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/DesktopApplications.h"
#include "network/support/QtConversions.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdint>

// Linux has no resource forks; this user attribute stands for one.
const char kResourceForkAttribute[] = "user.com.apple.ResourceFork";

qint64 FileSizeWithResourceFork(const QString& inPath)
{
    return FileSizeWithResourceFork(QFile::encodeName(inPath));
}

qint64 FileSizeWithResourceFork(const QByteArray& inPath)
{
    struct stat status;
    if (::stat(inPath.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return qint64(status.st_size) + ResourceForkSize(inPath);
}

qint64 ResourceForkSize(const QByteArray& inPath)
{
    const ssize_t fork = ::getxattr(inPath.constData(), kResourceForkAttribute, nullptr, 0);
    return fork < 0 ? 0 : fork;
}

namespace {

// getxattrat(2), Linux 6.13 on; the C library may not name it yet. Its number is the same on every
// architecture.
constexpr long kGetXattrAt = 464;
struct XattrArguments {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
std::atomic<bool> sGetXattrAtKnown{true};

// The fork by getxattrat(2), asked from the folder; false where it cannot tell (an older kernel, from then
// on by the path, or another failure).
bool ForkSizeAt(int inFolder, const char* inName, qint64& outSize)
{
    if (!sGetXattrAtKnown.load(std::memory_order_relaxed))
        return false;
    XattrArguments arguments = {};
    const long fork =
        ::syscall(kGetXattrAt, inFolder, inName, 0, kResourceForkAttribute, &arguments, sizeof arguments);
    // No such attribute, or a file system without user attributes: none.
    outSize = fork >= 0 ? fork : 0;
    if (fork >= 0 || errno == ENODATA || errno == ENOTSUP)
        return true;
    if (errno == ENOSYS)
        sGetXattrAtKnown.store(false, std::memory_order_relaxed);
    return false;
}

}  // namespace

qint64 ResourceForkSizeIn(int inFolder, const QByteArray& inPrefix, const std::string& inName)
{
    qint64 size = 0;
    return ForkSizeAt(inFolder, inName.c_str(), size)
               ? size
               : ResourceForkSize(inPrefix + QByteArray::fromStdString(inName));
}

qint64 ResourceForkSize(int inFolder, const char* inName, const QByteArray& inPath)
{
    qint64 size = 0;
    return ForkSizeAt(inFolder, inName, size) ? size : ResourceForkSize(inPath);
}

// Linux knows packages only by the bundle rules of the file system layer (".app" folders and the like).
bool IsPackage(const QString& inPath)
{
    Velmora::BasicFrameworkSafeInitializer framework;
    try {
        return framework.IsStarted() && GFileSystem::IsBundle(QStringToGPathName(inPath, false));
    } catch (const GException&) {
        return false;
    }
}

GDateTime QDateTimeToGDateTime(const QDateTime& inValue)
{
    const QDate date = inValue.date();
    const QTime time = inValue.time();
    return GDateTime(date.day(), date.month(), date.year(), time.hour(), time.minute(), time.second(),
                     inValue.offsetFromUtc() == 0);
}

QString NearestExistingPath(const QString& inPath)
{
    QString path = inPath;
    while (!QFileInfo::exists(path)) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        path.truncate(slash);
    }
    return path;
}

QString FileURLTextToPath(const QString& inUrlText)
{
    if (inUrlText.isEmpty())
        return QString();
    const QUrl url(inUrlText, QUrl::TolerantMode);
    return url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
}

QString FindApplicationPath(const QString& inApplicationName, const QString& inBundleIdentifier)
{
    DesktopApplication application;
    if (!FindDesktopApplication(inApplicationName, inBundleIdentifier, application))
        return QString();
    return QFileInfo::exists(application.path) ? application.path : QString();
}

int SetOpenFileLimit(rlim_t inLimit)
{
    const struct rlimit limit = {inLimit, inLimit};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 0 : errno;
}
