#include "helper/crash/CrashDumpFolder.h"

#include "foundation/core/PMacFileSystemSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

CrashDumpFolder Refuse(const QString& reason)
{
    return {QString(), reason};
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Qt gives a path whose bytes are no text with the bad bytes replaced: the folder it names would be
// a twin of the user's, made for the dumps. Empty when the variable that names the cache folder
// ($XDG_CACHE_HOME when absolute, as Qt takes it, else $HOME) keeps its bytes as text.
QString WhyTheCacheFolderHasNoPath()
{
    QByteArray variable = "XDG_CACHE_HOME";
    QByteArray bytes = qgetenv(variable.constData());
    if (!bytes.startsWith('/')) {
        variable = "HOME";
        bytes = qgetenv(variable.constData());
    }
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes)
        return QString();
    return QStringLiteral("cannot use the cache folder \"%1\" (%2): its name is no valid UTF-8 text")
        .arg(QString::fromStdString(PMacFileSupport::EscapedText(bytes.toStdString())),
             QString::fromLatin1(variable));
}

}  // namespace

CrashDumpFolder PrepareCrashDumpFolder()
{
    const QString noPath = WhyTheCacheFolderHasNoPath();
    if (!noPath.isEmpty())
        return Refuse(noPath);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return Refuse(QStringLiteral("cannot create the cache folder \"%1\"").arg(cache));
    const QString folder = cache + QStringLiteral("/VelmoraCrashReports");
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Refuse(QStringLiteral("cannot create \"%1\": %2").arg(folder, SystemError()));
    // Checked and tightened through one descriptor, so that nothing can be swapped in between.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refuse(QStringLiteral("\"%1\" is not a folder (a link or a file)").arg(folder));
    struct stat info = {};
    QString refusal;
    if (fstat(fd, &info) != 0)
        refusal = QStringLiteral("cannot read \"%1\": %2").arg(folder, SystemError());
    else if (info.st_uid != geteuid())
        refusal = QStringLiteral("\"%1\" belongs to another user").arg(folder);
    else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0)
        refusal = QStringLiteral("cannot make \"%1\" private: %2").arg(folder, SystemError());
    close(fd);
    return refusal.isEmpty() ? CrashDumpFolder{folder, QString()} : Refuse(refusal);
}

QStringList TakeCrashMarkNotes(const QString& folder)
{
    QStringList notes;
    if (folder.isEmpty())
        return notes;
    const QFileInfoList marks = QDir(folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(kDumpNotWrittenMark),
         QStringLiteral("*") + QLatin1String(kDumpNotReportedMark)},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& mark : marks) {
        const QString time = mark.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (mark.fileName().endsWith(QLatin1String(kDumpNotWrittenMark))) {
            notes
                << QStringLiteral(
                       "a crash at %1 left no dump: it could not be written into \"%2\" (is the disk full?)")
                       .arg(time, folder);
        } else {
            QFile file(mark.absoluteFilePath());
            const QString why =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(1024)) : QString();
            notes << QStringLiteral("a crash at %1 left the dump \"%2.dmp\" in \"%3\" unreported: %4")
                         .arg(time, mark.completeBaseName(), folder,
                              why.isEmpty() ? QStringLiteral("no crash reporter could be started") : why);
        }
        QFile::remove(mark.absoluteFilePath());
    }
    return notes;
}
