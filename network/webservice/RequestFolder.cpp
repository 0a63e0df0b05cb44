#include "network/webservice/RequestFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The folder opened for its lock, never through a link put in its place; -1 when it cannot be.
int OpenFolder(const QString& inPath)
{
    return ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the opened folder is this user's.
bool IsOwnFolder(int inFolder)
{
    struct stat status = {};
    return ::fstat(inFolder, &status) == 0 && status.st_uid == ::geteuid();
}

}  // namespace

RequestFolder::RequestFolder()
{
    if (!mFolder.isValid())
        return;
    mLock = OpenFolder(mFolder.path());
    if (mLock >= 0)
        ::flock(mLock, LOCK_EX | LOCK_NB);
}

RequestFolder::~RequestFolder()
{
    // Removed while it is still locked: no start takes it for a leftover meanwhile.
    mFolder.remove();
    if (mLock >= 0)
        ::close(mLock);
}

QStringList RequestFolder::RemoveLeftovers(const QString& inProgramName, QStringList& outRemained)
{
    QStringList removed;
    if (inProgramName.isEmpty())
        return removed;
    // QTemporaryDir's names: the template's six X become letters and digits.
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(inProgramName) + QStringLiteral("-[A-Za-z0-9]{6}")));
    const QDir temporary(QDir::tempPath());
    for (const QString& entry :
         temporary.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = temporary.filePath(entry);
        if (!name.match(entry).hasMatch())
            continue;
        const int folder = OpenFolder(path);
        if (folder < 0)
            continue;
        // A running request holds its folder locked.
        if (IsOwnFolder(folder) && ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
            if (::rmdir(QFile::encodeName(path).constData()) == 0)
                removed << path;
            else
                outRemained << QStringLiteral("%1 (%2)").arg(path,
                                                             QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::close(folder);
    }
    return removed;
}
