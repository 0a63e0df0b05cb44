/*
 * Prepares a private folder for crash dumps under the user's cache folder and reports the marks
 * that crashes left there. PrepareCrashDumpFolder returns the folder's path, or an empty path with
 * the reason it was refused. TakeCrashMarkNotes lists the regular files whose names end with
 * kDumpNotReportedMark or kDumpNotWrittenMark, oldest first. It turns each into one note giving
 * its time and, for an unreported dump, the text the mark holds, then deletes the mark.
 */
#include "helper/crash/CrashDumpFolder.h"

#include "helper/crashsettings/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

CrashDumpFolder Refuse(const QString& reason)
{
    return {QString(), reason};
}

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A mark a crash left in the dump folder.
struct CrashMark {
    std::string name;
    QString id;     // the crash's, as its dump is named
    bool written;   // its dump was written (but not reported)
    timespec time;  // when the crash happened
};

// Strictly longer: a name that is only the suffix would leave an empty id, so it is skipped.
bool MarkNameEndsWith(const std::string& inText, const char* inEnd)
{
    const size_t length = strlen(inEnd);
    return inText.size() > length && inText.compare(inText.size() - length, length, inEnd) == 0;
}

// The folder's marks, oldest first.
std::vector<CrashMark> ListCrashMarks(DIR* inFolder)
{
    std::vector<CrashMark> marks;
    while (const dirent* entry = readdir(inFolder)) {
        const std::string name = entry->d_name;
        // A name ending with the not-reported mark is a written dump; any other name counts only
        // if it ends with the not-written mark.
        const bool written = MarkNameEndsWith(name, kDumpNotReportedMark);
        const char* suffix = written ? kDumpNotReportedMark : kDumpNotWrittenMark;
        struct stat status = {};
        // The status is that of the entry itself, not of a link's target: only regular files count
        // as marks.
        if (!MarkNameEndsWith(name, suffix)
            || fstatat(dirfd(inFolder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        marks.push_back(
            {name, QFile::decodeName(QByteArray::fromStdString(name.substr(0, name.size() - strlen(suffix)))),
             written, status.st_mtim});
    }
    // Oldest first by modification time to the nanosecond; equal times fall back to the name, so
    // the order is fixed.
    std::sort(marks.begin(), marks.end(), [](const CrashMark& a, const CrashMark& b) {
        return std::tie(a.time.tv_sec, a.time.tv_nsec, a.name)
               < std::tie(b.time.tv_sec, b.time.tv_nsec, b.name);
    });
    return marks;
}

// Why a dump was not reported, as its mark holds it (the first KiB).
QString ReadMarkText(int inFolder, const std::string& inName)
{
    const int mark = openat(inFolder, inName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (mark < 0)
        return QString();
    char text[1024];
    const ssize_t length = read(mark, text, sizeof text);
    close(mark);
    // A mark that cannot be opened or is empty yields an empty text, which the note replaces with
    // a reason of its own.
    return length > 0 ? QString::fromUtf8(text, int(length)) : QString();
}

}  // namespace

CrashDumpFolder PrepareCrashDumpFolder()
{
    // A twin of the user's cache folder would be made for the dumps.
    const QString noPath = UserFolderNameProblem({UserFolder::Cache});
    if (!noPath.isEmpty())
        return Refuse(noPath);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return Refuse(QStringLiteral("cannot create the cache folder \"%1\"").arg(cache));
    const QString folder = cache + QStringLiteral("/VelmoraCrashReports");
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted: an existing folder, whatever made it, is checked below instead.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Refuse(QStringLiteral("cannot create \"%1\": %2").arg(folder, SystemError()));
    // Checked and tightened through one descriptor, so that nothing can be swapped in between.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refuse(QStringLiteral("\"%1\" is not a folder (a link or a file)").arg(folder));
    struct stat info = {};
    QString refusal;
    // Example: a folder of mode 0755 owned by this user is set to 0700; one owned by another user
    // is refused, not changed.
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
    // Through the folder's descriptor: a mark's path may be longer than the system takes.
    const int descriptor = folder.isEmpty() ? -1
                                            : open(QFile::encodeName(folder).constData(),
                                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // fdopendir takes over the descriptor on success, and closedir releases it; only when
    // fdopendir fails is the descriptor closed here.
    DIR* const entries = descriptor < 0 ? nullptr : fdopendir(descriptor);
    if (!entries) {
        if (descriptor >= 0)
            close(descriptor);
        return notes;
    }
    for (const CrashMark& mark : ListCrashMarks(entries)) {
        const QString time =
            QDateTime::fromSecsSinceEpoch(mark.time.tv_sec).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (mark.written) {
            const QString why = ReadMarkText(dirfd(entries), mark.name);
            notes << QStringLiteral("a crash at %1 left the dump \"%2.dmp\" in \"%3\" unreported: %4")
                         .arg(time, mark.id, folder,
                              why.isEmpty() ? QStringLiteral("no crash reporter could be started") : why);
        } else {
            notes
                << QStringLiteral(
                       "a crash at %1 left no dump: it could not be written into \"%2\" (is the disk full?)")
                       .arg(time, folder);
        }
        // Removed after its note is made, so the next call does not tell it again; a failed
        // removal is not reported.
        unlinkat(dirfd(entries), mark.name.c_str(), 0);
    }
    closedir(entries);
    return notes;
}
